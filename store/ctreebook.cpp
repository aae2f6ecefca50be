/*
 * Implements the library object's own members by forwarding them to the open library it holds,
 * which keeps the database, the recordsets and the last error. The constructor wires the open
 * library's event callbacks to this object's signals, so events raised during an open, an import
 * or a selection reach its listeners. The recordset members act either on the tree recordset or,
 * in their …2 forms, on the content recordset, running one call through the open library.
 */
#include "store/ctreebook.h"

#include "store/libraryCopier.h"

ctreebook::ctreebook(QObject *parent) : QObject(parent)
{
    // The open library's events are this object's signals.
    m_open.m_onMessage = [this](const QString &text) {
        // Read at each message, so a handle set after construction is the one used; the listener's
        // handled flag becomes the callback's answer.
        qintptr hwnd = m_ihwnd;
        bool handled = false;
        emit showmsg(hwnd, text, handled);
        return handled;
    };
    m_open.m_onLibraryChanged = [this] { emit libraryChanged(); };
    m_open.m_onParentUpdated = [this](qint32 &pid) { emit updateParent(pid); };
    m_open.m_onSelectID = [this](QObject *tvw, QString &key, bool &handled) { emit changeSelectID(tvw, key, handled); };
}

ctreebook::~ctreebook()
{
    // Blocked first, so that the close does not emit libraryChanged to listeners while this object
    // is being destroyed.
    blockSignals(true);
    closeDB();
}

bool ctreebook::setMyRS(const dao::Recordset &rs)
{
    return m_open.setMyRS(rs);
}

bool ctreebook::setNrRS(const dao::Recordset &rs)
{
    return m_open.setNrRS(rs);
}

bool ctreebook::openDB(const QString &dbName, const QString &treetabname, const QString &nrtabname)
{
    return m_open.openDB(dbName, treetabname, nrtabname);
}

writeOutcome ctreebook::openDBOutcome(const QString &dbName)
{
    // Cleared first so that the outcome reflects only what this open met; a failure with no engine
    // text gets the reason given here.
    m_open.clearLastError();
    const bool opened = m_open.openDB(dbName, QString(), QString());
    return m_open.outcomeOfLastError(opened, 1, QStringLiteral("书库无法打开"));
}

bool ctreebook::openDBReadOnly(const QString &dbName, const QString &treetabname, const QString &nrtabname)
{
    return m_open.openDBReadOnly(dbName, treetabname, nrtabname);
}

bool ctreebook::Initialize()
{
    return m_open.Initialize();
}

void ctreebook::closeDB()
{
    m_open.closeDB();
}

std::optional<QString> ctreebook::GetAutoNumDAO(dao::Database &db, const QString &tabName)
{
    return m_open.GetAutoNumDAO(db, tabName);
}

bool ctreebook::AddNew()
{
    return m_open.passThrough(m_open.m_myRS, [](dao::Recordset &r) { r.AddNew(); });
}

bool ctreebook::AddNew2()
{
    return m_open.passThrough(m_open.m_nrRS, [](dao::Recordset &r) { r.AddNew(); });
}

bool ctreebook::Delete()
{
    // Once a row is deleted, the cursor moves on to the next row; the && skips that move when the
    // delete failed.
    return m_open.passThrough(m_open.m_myRS, [](dao::Recordset &r) { r.Delete(); }) && m_open.moveNextOf(m_open.m_myRS);
}

bool ctreebook::Delete2()
{
    return m_open.passThrough(m_open.m_nrRS, [](dao::Recordset &r) { r.Delete(); }) && m_open.moveNextOf(m_open.m_nrRS);
}

bool ctreebook::Requery()
{
    return m_open.passThrough(m_open.m_myRS, [](dao::Recordset &r) { r.Requery(); });
}

bool ctreebook::Update()
{
    return m_open.passThrough(m_open.m_myRS, [](dao::Recordset &r) { r.Update(); });
}

bool ctreebook::Update2()
{
    return m_open.passThrough(m_open.m_nrRS, [](dao::Recordset &r) { r.Update(); });
}

bool ctreebook::Cancel()
{
    return m_open.passThrough(m_open.m_myRS, [](dao::Recordset &r) { r.CancelUpdate(); });
}

bool ctreebook::Cancel2()
{
    return m_open.passThrough(m_open.m_nrRS, [](dao::Recordset &r) { r.CancelUpdate(); });
}

bool ctreebook::MoveFirst()
{
    return m_open.passThrough(m_open.m_myRS, [](dao::Recordset &r) { r.MoveFirst(); });
}

bool ctreebook::MoveFirst2()
{
    return m_open.passThrough(m_open.m_nrRS, [](dao::Recordset &r) { r.MoveFirst(); });
}

bool ctreebook::MoveLast()
{
    return m_open.passThrough(m_open.m_myRS, [](dao::Recordset &r) { r.MoveLast(); });
}

bool ctreebook::MoveLast2()
{
    return m_open.passThrough(m_open.m_nrRS, [](dao::Recordset &r) { r.MoveLast(); });
}

bool ctreebook::MoveNext()
{
    return m_open.moveNextOf(m_open.m_myRS);
}

bool ctreebook::MoveNext2()
{
    return m_open.moveNextOf(m_open.m_nrRS);
}

bool ctreebook::MovePrevious()
{
    return m_open.movePreviousOf(m_open.m_myRS);
}

bool ctreebook::MovePrevious2()
{
    return m_open.movePreviousOf(m_open.m_nrRS);
}
