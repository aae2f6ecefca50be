/*
 * Passes library-file tasks to the openLibrary held in m_open: creating a book database, table
 * properties, the library type, conversion with convertToNewVer and file checks. The plain type
 * queries return the partialValue() of their readResult. freeHiddenName, accessRefusalOf,
 * lockRefusalOf and isReadOnlyLibraryFile are static openLibrary calls and use no state of m_open.
 */
#include "store/ctreebook.h"

bool ctreebook::createBookMDB(const QString &dbName, const QString &treetab, const QString &nrtab, const QString &title)
{
    return m_open.createBookMDB(dbName, treetab, nrtab, title);
}

writeOutcome ctreebook::createBookMDBOutcome(const QString &dbName, const QString &treetab, const QString &nrtab,
                                             const QString &title)
{
    return m_open.createBookMDBOutcome(dbName, treetab, nrtab, title);
}

QString ctreebook::freeHiddenName(const QString &target)
{
    return openLibrary::freeHiddenName(target);
}

bool ctreebook::setTabProperty(const QString &tabName, const QString &propName, qint32 value)
{
    return m_open.setTabProperty(tabName, propName, value);
}

readResult<qint32> ctreebook::getTabPropertyResult(const QString &tabName, const QString &propName)
{
    return m_open.getTabPropertyResult(tabName, propName);
}

qint32 ctreebook::getTabProperty(const QString &tabName, const QString &propName)
{
    // Unlike isTestPaperLibrary below, getTabProperty calls openLibrary's own plain form instead
    // of reducing getTabPropertyResult.
    return m_open.getTabProperty(tabName, propName);
}

bool ctreebook::setLibraryType(qint32 type)
{
    return m_open.setLibraryType(type);
}

writeOutcome ctreebook::setLibraryTypeOutcome(qint32 type)
{
    return m_open.setLibraryTypeOutcome(type);
}

readResult<bool> ctreebook::isTestPaperLibraryResult()
{
    return m_open.isTestPaperLibraryResult();
}

readResult<bool> ctreebook::isDictionaryLibraryResult()
{
    return m_open.isDictionaryLibraryResult();
}

bool ctreebook::isTestPaperLibrary()
{
    return isTestPaperLibraryResult().partialValue();
}

bool ctreebook::isDictionaryLibrary()
{
    return isDictionaryLibraryResult().partialValue();
}

bool ctreebook::convertToNewVer(const QString &fileName)
{
    return m_open.convertToNewVer(fileName);
}

writeOutcome ctreebook::convertToNewVerOutcome(const QString &fileName)
{
    return m_open.convertToNewVerOutcome(fileName);
}

bool ctreebook::isZELVFile(const QString &fileName)
{
    // isZELVFile asks the m_cFilePath member inside m_open, not openLibrary itself.
    return m_open.m_cFilePath.isZELVFile(fileName);
}

QString ctreebook::accessRefusalOf(const QString &path)
{
    return openLibrary::accessRefusalOf(path);
}

QString ctreebook::lockRefusalOf(const QString &path)
{
    return openLibrary::lockRefusalOf(path);
}

bool ctreebook::isReadOnlyLibraryFile(const QString &path)
{
    return openLibrary::isReadOnlyLibraryFile(path);
}
