#pragma once
// What the library object said while one operation ran: the last line it reported (a damaged content, a file
// it would not take) and an engine error it met, so that a failure is shown with its cause.
#include "store/ctreebook.h"

#include <QObject>
#include <QString>

class StoreReport
{
public:
    explicit StoreReport(ctreebook &book) : m_book(book), m_errorBefore(book.lastError())
    {
        m_listening = QObject::connect(&book, &ctreebook::showmsg, [this](qintptr &, const QString &line, bool &) {
            if (!line.isEmpty())
                m_lastLine = line;
        });
    }
    ~StoreReport() { QObject::disconnect(m_listening); }
    StoreReport(const StoreReport &) = delete;
    StoreReport &operator=(const StoreReport &) = delete;

    // The engine's error text when the operation met a new one, else the last line reported; "" when the
    // library object said nothing.
    QString description() const
    {
        const QString error = m_book.lastError();
        if (!error.isEmpty() && error != m_errorBefore)
            return error;
        return m_lastLine;
    }

private:
    ctreebook &m_book;
    QString m_errorBefore;
    QString m_lastLine;
    QMetaObject::Connection m_listening;
};
