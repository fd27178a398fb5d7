#pragma once

#include <ostream>
#include <streambuf>
#include <string>

// Takes the place of a stream's buffer and keeps apart what was flushed and what still waits
// in it, so that a test sees whether a line left at once.
class FlushRecorder : public std::streambuf {
public:
    explicit FlushRecorder(std::ostream& stream) : stream(stream), saved(stream.rdbuf(this)) {}
    ~FlushRecorder() override
    {
        stream.rdbuf(saved);
    }
    FlushRecorder(const FlushRecorder&) = delete;
    FlushRecorder& operator=(const FlushRecorder&) = delete;

    std::string flushed;
    std::string pending;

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
};
