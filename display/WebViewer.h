#pragma once
// The web-page viewer. Pages are shown from local files only: no script runs, nothing is fetched from the
// network, and a resource is read only when it is a local file. A link to another local page opens here;
// other links are not followed.
#include <QTextBrowser>
#include <QUrl>

class WebViewer : public QTextBrowser
{
    Q_OBJECT
public:
    explicit WebViewer(QWidget *parent = nullptr);

    // Shows the page of a local file (a path or a file: URL); "about:blank" and "" empty the viewer.
    // False when the file cannot be read.
    bool navigate(const QString &target);
    // The file shown, "" when empty.
    QString currentFile() const { return m_file; }
    // How many resources the page asked for that were refused (remote or not a file).
    int refusedCount() const { return m_refused; }

    QVariant loadResource(int type, const QUrl &name) override;

private:
    void followLink(const QUrl &link);

    QString m_file;
    int m_refused = 0;
};
