// The texts the window shows for system error numbers.
#include "platform/ErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

using namespace orv;

TEST(ErrorText, ItalianForTheErrorsOfFoldersAndFiles) {
    const struct {
        int number;
        const char *text;
    } cases[] = {
        {ENOENT, "Il file o la cartella non esiste"},
        {EACCES, "Permesso negato"},
        {EPERM, "Operazione non permessa"},
        {ENOSPC, "Spazio esaurito sul disco"},
        {EDQUOT, "Quota del disco superata"},
        {EROFS, "Il file system è in sola lettura"},
        {EISDIR, "È una cartella"},
        {ENOTDIR, "Non è una cartella"},
        {ENAMETOOLONG, "Nome del file troppo lungo"},
        {EEXIST, "Il file esiste già"},
        {EIO, "Errore di input/output"},
        {EMFILE, "Troppi file aperti"},
        {ENODATA, "Nessun dato disponibile"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(italianErrorText(c.number), c.text);
        EXPECT_EQ(errorDescription(c.number), c.text);
    }
}

TEST(ErrorText, OtherNumbersKeepTheSystemsText) {
    for (const int number : {EHOSTUNREACH, ECONNREFUSED, 0, -1, 100000}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(italianErrorText(number), "");
        EXPECT_EQ(errorDescription(number), std::system_category().message(number));
        EXPECT_FALSE(errorDescription(number).empty());
    }
}
