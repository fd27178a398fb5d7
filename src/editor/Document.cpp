#include "Document.h"
#include "TextField.h"

#include <utility>

const std::string& Document::bytes(const TextField& field) const
{
    if (contentRevision != field.revision()) {
        textFormat.putInFileBytes(field.text(), content);
        contentRevision = field.revision();
    }
    return content;
}

void Document::take(std::string bytes, const std::string& path, const FileStamp& stamp,
                    TextField& field)
{
    content = std::move(bytes);
    std::string text;
    textFormat = TextFormat(content, text);
    field.replaceAll(std::move(text));
    // The bytes taken are the document's as they are, whatever its format makes of them.
    contentRevision = field.revision();
    filePath = path;
    fileStamp = stamp;
}

void Document::loaded(const TextField& field)
{
    matches(field);
}

void Document::savedTo(const std::string& path, const TextField& field)
{
    filePath = path;
    fileStamp = FileStamp::of(path);
    matches(field);
}

void Document::matches(const TextField& field)
{
    savedText = field.text();
    savedRevision = field.revision();
    unsaved = false;
}

void Document::restored()
{
    savedText.reset();
    unsaved = true;
}

void Document::edited(const TextField& field)
{
    // An edit and its undo leave the text as it was saved, in a revision of its own.
    unsaved = !savedText || (field.revision() != savedRevision && field.text() != *savedText);
}
