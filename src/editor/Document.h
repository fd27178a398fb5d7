#pragma once

#include "FileStamp.h"
#include "TextField.h"
#include "TextFormat.h"

#include <cstdint>
#include <optional>
#include <string>

// The Code Editor's document: its format, the file it was loaded from or last saved to and what
// that file was then, the text as last loaded or saved, and its bytes as Save writes them: made
// from the text field's text in the document's own format when they are asked for, not at each
// keystroke.
class Document {
public:
    // The bytes of the document whose text `field` holds.
    const std::string& bytes(const TextField& field) const;
    const TextFormat& format() const
    {
        return textFormat;
    }
    // The file the document was loaded from or last saved to.
    const std::string& path() const
    {
        return filePath;
    }
    // What that file was on disk when the document last matched it: taken before a load reads it
    // and after a save has written it.
    const FileStamp& stamp() const
    {
        return fileStamp;
    }
    // Whether the text differs from the text as last loaded or saved.
    bool modified() const
    {
        return unsaved;
    }

    // The document becomes `bytes`, of the file at `path` as `stamp` found it; `field` shows them,
    // with a new history.
    void take(std::string bytes, const std::string& path, const FileStamp& stamp, TextField& field);
    // Loaded, or saved to `path`: the field's text is the document's file.
    void loaded(const TextField& field);
    void savedTo(const std::string& path, const TextField& field);
    // Restored from a recovery copy: unsaved until it is saved, whatever its file holds.
    void restored();
    // After an edit of the field's text.
    void edited(const TextField& field);

private:
    void matches(const TextField& field);

    mutable std::string content;
    // The field's revision `content` was made of.
    mutable std::uint64_t contentRevision = TextField::kEmptyText;
    TextFormat textFormat;
    std::string filePath;
    FileStamp fileStamp;
    // The field's text as last loaded or saved, and its revision; none for a document restored
    // from a recovery copy, which stays unsaved until it is saved.
    std::optional<std::string> savedText;
    std::uint64_t savedRevision = TextField::kEmptyText;
    bool unsaved = false;

    friend struct CodeEditorInspector;
};
