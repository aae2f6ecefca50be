#include "common/gui/CommonDialog.h"
#include "common/gui/FileDialogTypedPath.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QQueue>

#include <cstdlib>

namespace {
QQueue<QString> g_fileNames;
QQueue<std::optional<QColor>> g_colours;
QQueue<std::optional<QFont>> g_fonts;
CommonDialog::FileRequest g_lastRequest;

// The family's own style closest to the font's weight and slant ("Bold", "Book", "Oblique"): the dialog looks a
// style up by a name made from the weight alone, and where the family names its styles otherwise it falls back
// to the first one listed, dropping bold or adding a slant.
QString fontDialogStyleOf(const QFont &font)
{
    const QString family = font.family();
    QString best;
    int bestScore = 0;
    for (const QString &style : QFontDatabase::styles(family)) {
        int score = std::abs(QFontDatabase::weight(family, style) - font.weight());
        // Slanted either way: the database's own italic() leaves an oblique style upright.
        const bool slanted = QFontDatabase::font(family, style, 12).style() != QFont::StyleNormal;
        if (slanted != font.italic())
            score += 10000;
        // Of equal styles, the plainest name ("Bold" before "Condensed Bold").
        if (best.isEmpty() || score < bestScore || (score == bestScore && style.size() < best.size())) {
            best = style;
            bestScore = score;
        }
    }
    return best;
}
} // namespace

QString CommonDialog::askFile(QWidget *parent, const FileRequest &request)
{
    g_lastRequest = request;
    if (!g_fileNames.isEmpty())
        return g_fileNames.dequeue();

    // The folder is looked at on a worker first: the toolkit's dialog looks it up on the window thread. One that
    // does not answer at once is gone to once it does; the dialog opens in the home folder meanwhile, never in the
    // toolkit's own last folder, which it would look up as it is made. A request without a folder starts in the
    // folder the last dialog showed, as the toolkit's would.
    static QString lastFolder;
    const QString folder = request.folder.isEmpty() ? lastFolder : request.folder;
    const bool answers = FileDialogTypedPath::answersQuickly(folder);
    // On the heap: a dialog that looked into a mount that does not answer is kept until it does (dispose).
    QFileDialog *dlg =
        FileDialogTypedPath::make([&] { return new QFileDialog(parent, request.title, QDir::homePath()); });
    dlg->setObjectName(QStringLiteral("CommonDialogFile"));
    dlg->setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg->setFileMode(request.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dlg->setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!request.nameFilters.isEmpty())
        dlg->setNameFilters(request.nameFilters);
    dlg->setDefaultSuffix(request.defaultSuffix);
    if (!answers) {
        FileDialogTypedPath::goTo(*dlg, folder, request.fileName);
    } else {
        if (!folder.isEmpty())
            dlg->setDirectory(folder);
        if (!request.fileName.isEmpty())
            dlg->selectFile(request.fileName);
    }
    const QString chosen = dlg->exec() == QDialog::Accepted ? dlg->selectedFiles().value(0) : QString();
    lastFolder = dlg->directory().absolutePath();
    FileDialogTypedPath::dispose(dlg);
    return chosen;
}

std::optional<QColor> CommonDialog::askColor(QWidget *parent, const QString &title, const QColor &initial)
{
    if (!g_colours.isEmpty())
        return g_colours.dequeue();
    QColorDialog dlg(initial, parent);
    dlg.setObjectName(QStringLiteral("CommonDialogColor"));
    dlg.setWindowTitle(title);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.selectedColor();
}

std::optional<QFont> CommonDialog::askFont(QWidget *parent, const QString &title, const QFont &initial)
{
    if (!g_fonts.isEmpty())
        return g_fonts.dequeue();
    QFont start = initial;
    if (start.styleName().isEmpty())
        start.setStyleName(fontDialogStyleOf(initial));
    QFontDialog dlg(start, parent);
    dlg.setObjectName(QStringLiteral("CommonDialogFont"));
    dlg.setWindowTitle(title);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.selectedFont();
}

void CommonDialog::setNextFileName(const QString &path)
{
    g_fileNames.enqueue(path);
}

void CommonDialog::setNextColor(const std::optional<QColor> &colour)
{
    g_colours.enqueue(colour);
}

void CommonDialog::setNextFont(const std::optional<QFont> &font)
{
    g_fonts.enqueue(font);
}

int CommonDialog::dropNextAnswers()
{
    const int left = int(g_fileNames.size() + g_colours.size() + g_fonts.size());
    g_fileNames.clear();
    g_colours.clear();
    g_fonts.clear();
    return left;
}

CommonDialog::FileRequest CommonDialog::lastFileRequest()
{
    return g_lastRequest;
}
