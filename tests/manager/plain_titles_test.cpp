// The main window shows titles that look like markup as typed: the password prompt of a category named "sub"
// names it, it does not set the rest of the prompt as a subscript.
#include "managerfixture.h"

#include <QLabel>
#include <QTextDocument>

namespace {
using namespace managerfixture;

class PlainTitlesWindow : public ManagerTest
{
};

QString shownText(const QLabel *label)
{
    if (label->textFormat() == Qt::PlainText ||
        (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text())))
        return label->text();
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
}
} // namespace

TEST_F(PlainTitlesWindow, TheCategoryPromptNamesACategoryThatLooksLikeMarkup)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QStringList names = {QStringLiteral("sub"), QStringLiteral("<b>x</b>"),
                               QStringLiteral("<img src=/etc/passwd>"), QStringLiteral("&amp;")};
    for (const QString &name : names) {
        {
            ctreebook b;
            ASSERT_TRUE(b.openDB(lib.path));
            b.myDB().Execute(QStringLiteral("UPDATE tree SET bt = ? WHERE id = ?"), {name, lib.secret});
            b.closeDB();
        }
        QString prompt;
        User user({typePassword(kSecretPassword, [&](QDialog *d) {
            for (const QLabel *l : d->findChildren<QLabel *>())
                if (l->objectName() == QLatin1String("Label2"))
                    prompt = shownText(l);
        })});
        auto w = start(lib.path);
        click(*w, node(*w, lib.secret));
        QApplication::processEvents();
        EXPECT_TRUE(user.done()) << name.toStdString();
        EXPECT_EQ(prompt, QStringLiteral("请输入类型<") + name + QStringLiteral(">口令: "));
        EXPECT_EQ(node(*w, lib.secret)->text(0), name);
        EXPECT_EQ(user.unexpected(), 0);
        w->close();
    }
}
