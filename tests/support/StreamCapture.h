#pragma once

#include <ostream>
#include <streambuf>
#include <string>

// Takes the place of a stream's buffer until destroyed and keeps what is written to it. What has
// not been flushed yet is kept apart too, so that a test sees whether a line left at once.
class StreamCapture : public std::streambuf {
public:
    explicit StreamCapture(std::ostream& stream) : stream(stream), saved(stream.rdbuf(this)) {}
    ~StreamCapture() override
    {
        stream.rdbuf(saved);
    }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    // Everything written since the last take(), flushed or not.
    std::string take()
    {
        std::string text = flushed + pending;
        flushed.clear();
        pending.clear();
        return text;
    }

    // What was written since the last flush.
    const std::string& unflushed() const
    {
        return pending;
    }

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            pending.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        pending.append(text, static_cast<std::size_t>(count));
        return count;
    }
    int sync() override
    {
        flushed += pending;
        pending.clear();
        return 0;
    }

private:
    std::ostream& stream;
    std::streambuf* saved;
    std::string flushed;
    std::string pending;
};
