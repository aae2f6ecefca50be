#pragma once
// The Office document framer. There is no in-process Office viewer here: the framer hands the document to the
// desktop's program for its type and remembers which document it opened and which library item it came from,
// so that an edited document can be taken back into the library. It stays an empty, hidden control.
#include <QString>
#include <QWidget>

class FramerControl : public QWidget
{
    Q_OBJECT
public:
    explicit FramerControl(QWidget *parent = nullptr);

    // Opens the file with the desktop's program. A read-only document is handed over without write permission,
    // so the program opens it read-only. itemId is the library item the file was written from (0: none).
    // True when the desktop took it. A program is handed over only when the user agrees; `declined` (when given)
    // tells that the user said no.
    bool Open(const QString &file, bool readOnly, int32_t itemId, bool *declined = nullptr);
    // Forgets the document; the desktop's program keeps running.
    void Close();
    // The full path of the open document's file; "" when none.
    QString DocumentFullName() const { return m_file; }
    int32_t itemID() const { return m_itemId; }
    bool readOnly() const { return m_readOnly; }
    bool isOpen() const { return !m_file.isEmpty(); }

signals:
    // The desktop took a document: DocumentFullName, itemID and readOnly describe it.
    void documentOpened();

private:
    QString m_file;
    int32_t m_itemId = 0;
    bool m_readOnly = false;
};
