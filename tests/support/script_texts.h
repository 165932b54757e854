#pragma once
// Texts beyond Latin-1 for the readers, writers, measuring and wrapping.
#include <string>
#include <vector>

struct PUNCTUATED_TEXT
{
    std::string utf8;                   // as a file, a document or a name on disk holds it
    std::string library;                // as the readers give it
    std::vector<unsigned> characters;   // the characters it stands for
};

// A Latin, Cyrillic or CJK letter followed by a comma, a semicolon, a blank
// or a full stop and the same letter again, in the three forms a reader, a
// drawing and a writer must agree on. A comma right after a wide-character
// run's closing byte is a character like the others.
inline std::vector<PUNCTUATED_TEXT> punctuated_texts()
{
    struct LETTER
    {
        const char* utf8;
        const char* library;
        unsigned code;
    };
    const LETTER letters[] = {
        {"a", "a", 'a'},
        {"\xD0\xB6", "\x01,0436\x01", 0x0436},       // Cyrillic zhe
        {"\xE4\xB8\xAD", "\x01,4E2D\x01", 0x4E2D},   // CJK
    };
    std::vector<PUNCTUATED_TEXT> texts;
    for (const LETTER& letter : letters)
        for (const char mark : {',', ';', ' ', '.'})
            texts.push_back({std::string(letter.utf8) + mark + letter.utf8,
                             std::string(letter.library) + mark + letter.library,
                             {letter.code, static_cast<unsigned char>(mark), letter.code}});
    return texts;
}

// A Russian paragraph in UTF-8 ("Without the written consent of the author
// nobody may copy, change or pass on this program; the rest is allowed."):
// words of runs with commas, a semicolon and a full stop after them, single
// blanks between words.
inline const char* russian_paragraph()
{
    return "\xD0\x91\xD0\xB5\xD0\xB7 \xD0\xBF\xD0\xB8\xD1\x81\xD1\x8C\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xBD\xD0\xBE\xD0\xB3\xD0\xBE "
           "\xD1\x81\xD0\xBE\xD0\xB3\xD0\xBB\xD0\xB0\xD1\x81\xD0\xB8\xD1\x8F \xD0\xB0\xD0\xB2\xD1\x82\xD0\xBE\xD1\x80\xD0\xB0 "
           "\xD0\xBD\xD0\xB8\xD0\xBA\xD1\x82\xD0\xBE \xD0\xBD\xD0\xB5 \xD0\xB2\xD0\xBF\xD1\x80\xD0\xB0\xD0\xB2\xD0\xB5 "
           "\xD0\xBA\xD0\xBE\xD0\xBF\xD0\xB8\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x82\xD1\x8C, "
           "\xD0\xB8\xD0\xB7\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x8F\xD1\x82\xD1\x8C \xD0\xB8\xD0\xBB\xD0\xB8 "
           "\xD0\xBF\xD0\xB5\xD1\x80\xD0\xB5\xD0\xB4\xD0\xB0\xD0\xB2\xD0\xB0\xD1\x82\xD1\x8C "
           "\xD1\x8D\xD1\x82\xD1\x83 \xD0\xBF\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD1\x83; "
           "\xD0\xB2\xD1\x81\xD1\x91 \xD0\xBE\xD1\x81\xD1\x82\xD0\xB0\xD0\xBB\xD1\x8C\xD0\xBD\xD0\xBE\xD0\xB5 "
           "\xD1\x80\xD0\xB0\xD0\xB7\xD1\x80\xD0\xB5\xD1\x88\xD0\xB5\xD0\xBD\xD0\xBE.";
}
