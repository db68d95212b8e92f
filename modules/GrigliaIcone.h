#pragma once
// The icon grid below the widget: page and scroll-bar values, the cell under a
// point, the cells' rectangles, the selection, the visible menu entries, and
// the painting of one page into an image.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace orv {

class IconLibrary;

struct GrigliaIcone {
    static constexpr int kColonne = 4;
    static constexpr int kPassoX = 645; // cell 540 + gap 105
    static constexpr int kPassoY = 900;
    static constexpr int kCella = 540;
    static constexpr int kIconePerPagina = 20;
    static constexpr int kCambioPagina = 20;

    struct Pagina {
        bool scrollAbilitato = false;
        int scrollMax = 0;
        int primo = 0;     // first icon index of the page
        int lunghezza = 0; // icons on the page
    };
    // The scroll bar and the icons of a page for a file of numIcone icons when
    // the scroll bar's value is valore (clamped to its range).
    [[nodiscard]] static Pagina pagina(int numIcone, int valore, int perPagina = kIconePerPagina);

    // Top-left corner in twips of page position k.
    [[nodiscard]] static QPoint origineCella(int k);
    // Page position under a point in twips; nullopt left of or above the grid,
    // and right of the fourth column (the strip by the scroll bar).
    [[nodiscard]] static std::optional<int> posizioneSotto(QPoint twips);
    // Row and column under a point, unclamped, as the hover highlight uses them.
    [[nodiscard]] static QPoint rigaColonna(QPoint twips);

    // "Il file selezionato contiene  12  Icone" (singular for 0 and 1).
    [[nodiscard]] static QString testoConteggio(int numIcone);

    // Visibility of the menu entries 0..11 (entry 2 does not exist) for a file
    // of numIcone icons and a selection that is or is not empty.
    [[nodiscard]] static std::array<bool, 12> vociMenu(int numIcone, bool selezioneVuota);
    // The right button opens the menu only when the page shows an icon.
    [[nodiscard]] static bool menuDisponibile(int numIcone, int valore) { return numIcone >= 1 + valore; }
};

// Toggles n in the selection (kept in the order of selecting); true when added.
bool VerificaSelezione(std::vector<int> &selezione, int n);

struct StilePagina {
    int twipsPixelX = 15;
    int twipsPixelY = 15;
    QColor sfondo{192, 192, 192};
    QColor ombraPulsante{128, 128, 128}; // the button-shadow colour
    QColor luce{255, 255, 255};          // the 3D highlight
    QColor selezionata{0, 0, 255};
};

// Pixel rectangles of a cell at page position k (right and bottom exclusive).
struct RettangoliCella {
    QRect cella;      // the icon cell
    QRect didascalia; // the sunken frame around the caption
    QRect barra;      // the caption bar
    QPoint icona;     // top-left of the 32 by 32 icon
};
[[nodiscard]] RettangoliCella rettangoliCella(int k, const StilePagina &stile);

// Paints icons [primo, primo + lunghezza) of the library into image (cleared
// first); selected cells are inverted with a sunken edge and a blue caption bar.
void disegnaPagina(QImage &image, const IconLibrary &file, int primo, int lunghezza,
                   const std::vector<int> &selezione, const StilePagina &stile);

} // namespace orv
