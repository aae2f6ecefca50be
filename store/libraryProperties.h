#pragma once
// What a window reads about the library object itself rather than its records: the file it stands for, whether
// it is open (and only to be read), the width of its title field, its type, and the last engine error a member
// met; and the checks of a library file before it is opened. No exception leaves a public member.
#include "store/readResult.h"

#include <QString>

class ctreebook;
class openLibrary;

class libraryProperties
{
public:
    // library must outlive the object. Holds nothing but the reference: one may be made for each call.
    explicit libraryProperties(openLibrary &library);
    explicit libraryProperties(ctreebook &library);

    // The library file's name ("" before any open).
    QString myDBName() const;
    bool openOK() const;
    bool readOnly() const;
    // Width of the title field of the library opened last (70 before any).
    int btSize() const;

    // Text of the last engine error a reporting member met.
    QString lastError() const;
    // Forgets it, so that a caller can tell whether the next call failed in the engine.
    void clearLastError();

    // The library's type as its file records it; the …Result forms tell a type that cannot be read (false).
    ZELVANE_PLAIN_READER bool isTestPaperLibrary();
    ZELVANE_PLAIN_READER bool isDictionaryLibrary();
    readResult<bool> isTestPaperLibraryResult();
    readResult<bool> isDictionaryLibraryResult();

    // Why the file is refused for reasons of access rather than content (read-only, a lock held by another
    // program); "" when it is not.
    static QString accessRefusalOf(const QString &path);
    // The same for a reader, who opens a file only to read it: a lock held by another program, or a file it may
    // not read as it stands (no access, or a log left on a read-only disk).
    static QString lockRefusalOf(const QString &path);
    // A library that refuses to be written but passes the library test when opened only to be read.
    static bool isReadOnlyLibraryFile(const QString &path);

private:
    openLibrary &m_lib;
};
