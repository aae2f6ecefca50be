#pragma once
// A dictionary database, opened for reading only: tables of headwords, each looked up by an equality seek on its
// index "primaryKey", which compares text without case. A table the file lacks stays closed and answers nothing;
// the others still answer. An engine failure comes back as a result with its reason, never as an exception, so a
// disk that fails under the dictionary is not taken for a word it does not hold.
#include "store/readResult.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

class dictionaryFile
{
public:
    dictionaryFile();
    ~dictionaryFile();
    dictionaryFile(const dictionaryFile &) = delete;
    dictionaryFile &operator=(const dictionaryFile &) = delete;

    // Opens the file for reading only (nothing is ever written into it) and each of `tables` on its own with
    // "primaryKey" as its index. The number of tables opened; failed with the reason when the file does not
    // open (nothing is open then), or when a table it holds could not be opened (the others stay open).
    readResult<int> open(const QString &path, const QStringList &tables);
    // Closes the tables and the file; a second call does nothing.
    void close();
    bool isOpen() const;
    // The file that is open ("" when none).
    QString path() const;
    bool hasTable(const QString &table) const;

    // The values of `fields` in the row whose headword is `headword`, a null QVariant for a Null field;
    // notThere when the table is not open or no row has that headword.
    readResult<QVariantList> find(const QString &table, const QString &headword, const QStringList &fields);

private:
    struct data;
    std::unique_ptr<data> d;
};
