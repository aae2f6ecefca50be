/*
 * Answers a window's questions about the library by forwarding each one to the openLibrary it
 * references. It keeps no state of its own, so its answers follow whatever the library's last
 * open, close or failed call left behind. The static checks take a path and need no open library.
 */
#include "store/libraryProperties.h"

#include "store/ctreebook.h"
#include "store/openLibrary.h"

libraryProperties::libraryProperties(openLibrary &library) : m_lib(library)
{}

libraryProperties::libraryProperties(ctreebook &library) : m_lib(library.openLib())
{}

QString libraryProperties::myDBName() const
{
    return m_lib.m_myDBName;
}

bool libraryProperties::openOK() const
{
    return m_lib.m_openOK;
}

bool libraryProperties::readOnly() const
{
    return m_lib.m_readOnly;
}

int libraryProperties::btSize() const
{
    return m_lib.m_btSize;
}

QString libraryProperties::lastError() const
{
    return m_lib.m_lastError;
}

void libraryProperties::clearLastError()
{
    m_lib.clearLastError();
}

bool libraryProperties::isTestPaperLibrary()
{
    // Only the Result's value is kept, so a type that cannot be read looks the same as one that
    // does not match.
    return m_lib.isTestPaperLibraryResult().partialValue();
}

bool libraryProperties::isDictionaryLibrary()
{
    return m_lib.isDictionaryLibraryResult().partialValue();
}

readResult<bool> libraryProperties::isTestPaperLibraryResult()
{
    return m_lib.isTestPaperLibraryResult();
}

readResult<bool> libraryProperties::isDictionaryLibraryResult()
{
    return m_lib.isDictionaryLibraryResult();
}

QString libraryProperties::accessRefusalOf(const QString &path)
{
    return openLibrary::accessRefusalOf(path);
}

QString libraryProperties::lockRefusalOf(const QString &path)
{
    return openLibrary::lockRefusalOf(path);
}

bool libraryProperties::isReadOnlyLibraryFile(const QString &path)
{
    return openLibrary::isReadOnlyLibraryFile(path);
}
