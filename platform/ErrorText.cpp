// SPDX-License-Identifier: MIT
#include "platform/ErrorText.h"

#include <cerrno>
#include <system_error>

namespace orv {

// Maps an errno value to a fixed Italian phrase by switch. Any number the switch does not name,
// including 0 and negative values, falls to default and gives an empty string, which
// errorDescription takes as its cue to ask the system.
std::string italianErrorText(int errorNumber) {
    // The errors a folder walk, an open for reading or an atomic write
    // (temporary file, flush, rename) can return.
    switch (errorNumber) {
    case ENOENT:
        return "Il file o la cartella non esiste";
    case EACCES:
        return "Permesso negato";
    case EPERM:
        return "Operazione non permessa";
    case ENOSPC:
        return "Spazio esaurito sul disco";
#ifdef EDQUOT
    // EDQUOT, ENODATA and ESTALE are guarded by #ifdef so the table still compiles on a platform
    // that does not define them; there the number simply gets the system's text.
    case EDQUOT:
        return "Quota del disco superata";
#endif
    case EROFS:
        return "Il file system è in sola lettura";
    case EISDIR:
        return "È una cartella";
    case ENOTDIR:
        return "Non è una cartella";
    case ENAMETOOLONG:
        return "Nome del file troppo lungo";
    case EEXIST:
        return "Il file esiste già";
    case EIO:
        return "Errore di input/output";
    case EMFILE:
        return "Troppi file aperti";
    case ENFILE:
        return "Troppi file aperti nel sistema";
#ifdef ENODATA
    case ENODATA:
        return "Nessun dato disponibile";
#endif
    case ELOOP:
        return "Troppi livelli di collegamenti simbolici";
    case EFBIG:
        return "File troppo grande";
    case EBUSY:
        return "Dispositivo o risorsa occupata";
    case ETXTBSY:
        return "File eseguibile in uso";
    case EXDEV:
        return "Collegamento tra dispositivi diversi non permesso";
    case ENODEV:
        return "Dispositivo inesistente";
    case ENXIO:
        return "Dispositivo o indirizzo inesistente";
    case ENOTEMPTY:
        return "La cartella non è vuota";
    case EINVAL:
        return "Argomento non valido";
    case ENOMEM:
        return "Memoria esaurita";
    case EINTR:
        return "Chiamata di sistema interrotta";
#ifdef ESTALE
    case ESTALE:
        return "Riferimento al file non più valido";
#endif
    default:
        // Empty means "no Italian text"; callers tell this case apart only by empty().
        return {};
    }
}

std::string errorDescription(int errorNumber) {
    std::string text = italianErrorText(errorNumber);
    // The system's text is used only for numbers outside the table, so for those the message
    // follows the system's language rather than Italian.
    if (text.empty())
        text = std::system_category().message(errorNumber); // thread-safe, unlike strerror
    return text;
}

} // namespace orv
