<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="it">
<context>
    <name>orv::texts</name>
    <message>
        <source>File con icone</source>
        <translation>Files with icons</translation>
    </message>
    <message>
        <source>I file trovati dalla ricerca: scegline uno per vederne le icone</source>
        <translation>The files the search found: choose one to see its icons</translation>
    </message>
    <message>
        <source>Unità in cui effettuare la ricerca</source>
        <translation>Drive to search</translation>
    </message>
    <message>
        <source>Unità</source>
        <translation>Drive</translation>
    </message>
    <message>
        <source>Cartelle</source>
        <translation>Folders</translation>
    </message>
    <message>
        <source>La cartella in cui cercare, le cartelle che la contengono e le sue sottocartelle</source>
        <translation>The folder to search, the folders that hold it and its subfolders</translation>
    </message>
    <message>
        <source>&amp;Ricerca anche nelle  sottocartelle</source>
        <translation>Also search in su&amp;bfolders</translation>
    </message>
    <message>
        <source>Estende la ricerca alle sottocartelle</source>
        <translation>Extends the search to the subfolders</translation>
    </message>
    <message>
        <source>Ricerca &amp;automaticamente</source>
        <translation>Search &amp;automatically</translation>
    </message>
    <message>
        <source>Ricerca automatica ad ogni selezione di cartella</source>
        <translation>Searches automatically whenever a folder is selected</translation>
    </message>
    <message>
        <source>&amp;messaggi di conferma</source>
        <translation>confirmation &amp;messages</translation>
    </message>
    <message>
        <source>Tipo file</source>
        <translation>File type</translation>
    </message>
    <message>
        <source>Ricerca icone su file eseguibili</source>
        <translation>Searches for icons in executable files</translation>
    </message>
    <message>
        <source>Ricerca icone su file dll</source>
        <translation>Searches for icons in DLL files</translation>
    </message>
    <message>
        <source>Estrae le icone dai files .icl (Microangelo)</source>
        <translation>Extracts the icons of .icl files (Microangelo)</translation>
    </message>
    <message>
        <source>&amp;Cerca Icone</source>
        <translation>&amp;Search Icons</translation>
    </message>
    <message>
        <source>Avvia la ricerca</source>
        <translation>Starts the search</translation>
    </message>
    <message>
        <source>STOP</source>
        <translation>STOP</translation>
    </message>
    <message>
        <source>Interrompe la ricerca</source>
        <translation>Stops the search</translation>
    </message>
    <message>
        <source>Informazioni sul programma</source>
        <translation>About the program</translation>
    </message>
    <message>
        <source>Informazioni su Orvanta</source>
        <translation>About Orvanta</translation>
    </message>
    <message>
        <source>&amp;Esci</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>Chiude il programma</source>
        <translation>Closes the program</translation>
    </message>
    <message>
        <source>Icone del file</source>
        <translation>Icons of the file</translation>
    </message>
    <message>
        <source>Pagine di icone</source>
        <translation>Pages of icons</translation>
    </message>
    <message>
        <source>Le icone del file scelto, %1 per pagina: clic sinistro per selezionarne una, clic destro per copiarle o salvarle</source>
        <translation>The icons of the chosen file, %1 per page: left click to select one, right click to copy or save them</translation>
    </message>
    <message>
        <source>Icona %1</source>
        <translation>Icon %1</translation>
    </message>
    <message>
        <source>Clic sinistro per selezionarla o deselezionarla, clic destro per copiarla o salvarla</source>
        <translation>Left click to select or deselect it, right click to copy or save it</translation>
    </message>
    <message>
        <source>Scorre le icone del file una pagina alla volta</source>
        <translation>Scrolls through the icons of the file one page at a time</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Copia nella clipboard</source>
        <translation>Copy to the clipboard</translation>
    </message>
    <message>
        <source>Salva come file bitmap</source>
        <translation>Save as bitmap file</translation>
    </message>
    <message>
        <source>Salva come file icona 16 colori</source>
        <translation>Save as 16-colour icon file</translation>
    </message>
    <message>
        <source>Salva tutto come files bitmap</source>
        <translation>Save all as bitmap files</translation>
    </message>
    <message>
        <source>Salva tutto come files icona 16 colori</source>
        <translation>Save all as 16-colour icon files</translation>
    </message>
    <message>
        <source>Salva icone selezionate come files bitmap</source>
        <translation>Save selected icons as bitmap files</translation>
    </message>
    <message>
        <source>Salva icone selezionate come files icona 16colori</source>
        <translation>Save selected icons as 16-colour icon files</translation>
    </message>
    <message>
        <source>Salva come PNG...</source>
        <translation>Save as PNG...</translation>
    </message>
    <message>
        <source>Salva icona originale...</source>
        <translation>Save original icon...</translation>
    </message>
    <message>
        <source>Salva le selezionate come PNG...</source>
        <translation>Save selected as PNG...</translation>
    </message>
    <message>
        <source>Salva le icone originali selezionate...</source>
        <translation>Save selected original icons...</translation>
    </message>
    <message>
        <source>Salva tutte come PNG...</source>
        <translation>Save all as PNG...</translation>
    </message>
    <message>
        <source> - Salva tutte come PNG</source>
        <translation> - Save all as PNG</translation>
    </message>
    <message>
        <source>Dimensione delle immagini:</source>
        <translation>Size of the pictures:</translation>
    </message>
    <message>
        <source>Tutte le dimensioni</source>
        <translation>All sizes</translation>
    </message>
    <message>
        <source>Albero delle cartelle</source>
        <translation>Folder tree</translation>
    </message>
    <message>
        <source>Lente della ricerca</source>
        <translation>Search magnifier</translation>
    </message>
    <message>
        <source>Riquadro delle icone</source>
        <translation>Icon frame</translation>
    </message>
    <message>
        <source>Ricerca in corso..... </source>
        <translation>Searching..... </translation>
    </message>
    <message>
        <source>Icon Library Microangelo</source>
        <translation>Microangelo Icon Library</translation>
    </message>
    <message>
        <source>Periferica non disponibile!<byte value="xd"/>
Riprovare?</source>
        <translation>Device not ready!<byte value="xd"/>
Try again?</translation>
    </message>
    <message>
        <source>Errore</source>
        <translation>Error</translation>
    </message>
    <message>
        <source> - Salva come bitmap</source>
        <translation> - Save as bitmap</translation>
    </message>
    <message>
        <source> - Salva come icona</source>
        <translation> - Save as icon</translation>
    </message>
    <message>
        <source>Seleziona la directory di destinazione:</source>
        <translation>Select the destination folder:</translation>
    </message>
    <message>
        <source> - Salva come PNG</source>
        <translation> - Save as PNG</translation>
    </message>
    <message>
        <source> - Salva icona originale</source>
        <translation> - Save original icon</translation>
    </message>
    <message>
        <source>Tutte le dimensioni (*.png)</source>
        <translation>All sizes (*.png)</translation>
    </message>
    <message>
        <source>Informazioni su..........</source>
        <translation>About..........</translation>
    </message>
    <message>
        <source>Versione</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Freeware - Copyright © gli autori di Orvanta</source>
        <translation>Freeware - Copyright © the Orvanta authors</translation>
    </message>
    <message>
        <source>Applicazione a 32 bit per Windows ® 95/98/NT</source>
        <translation>32-bit application for Windows ® 95/98/NT</translation>
    </message>
    <message>
        <source>Un ringraziamento speciale a chi prova il programma e ne segnala i problemi.</source>
        <translation>Special thanks to everyone who tries the program and reports its problems.</translation>
    </message>
    <message>
        <source>e-mail</source>
        <translation>e-mail</translation>
    </message>
    <message>
        <source>Segnala problemi</source>
        <translation>Report problems</translation>
    </message>
    <message>
        <source>Sito Internet</source>
        <translation>Web site</translation>
    </message>
    <message>
        <source>&amp;Chiudi</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>Esci</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>           Nessun file %1<byte value="xd"/>
           contenente icone<byte value="xd"/>
presente nella directory corrente.</source>
        <translation>           No%1file<byte value="xd"/>
           holding icons<byte value="xd"/>
in the current folder.</translation>
    </message>
    <message>
        <source>Il file selezionato contiene  %1  Icona</source>
        <comment>no icon</comment>
        <translation>The selected file holds  %1  icons</translation>
    </message>
    <message>
        <source>Il file selezionato contiene  %1  Icone</source>
        <translation>The selected file holds  %1  icons</translation>
    </message>
    <message>
        <source>Il file selezionato contiene  %1  Icona</source>
        <translation>The selected file holds  %1  icon</translation>
    </message>
    <message>
        <source>Icona copiata nella clipboard</source>
        <translation>Icon copied to the clipboard</translation>
    </message>
    <message>
        <source>%1<byte value="xd"/>
Salvato correttamente in.......<byte value="xd"/>
<byte value="xd"/>
%2</source>
        <translation>%1<byte value="xd"/>
Saved in.......<byte value="xd"/>
<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>La ricerca nella cartella<byte value="xd"/>
%1<byte value="xd"/>
non è stata possibile perché si è verificato il seguente errore:<byte value="xd"/>
%2<byte value="xd"/>
Errore numero : %3</source>
        <translation>The folder<byte value="xd"/>
%1<byte value="xd"/>
could not be searched because of the following error:<byte value="xd"/>
%2<byte value="xd"/>
Error number: %3</translation>
    </message>
    <message>
        <source>La ricerca nella cartella<byte value="xd"/>
%1<byte value="xd"/>
non è stata possibile perché si è verificato il seguente errore:<byte value="xd"/>
%2</source>
        <translation>The folder<byte value="xd"/>
%1<byte value="xd"/>
could not be searched because of the following error:<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>Attenzione: Il file NON è stato salvato!</source>
        <translation>Warning: the file was NOT saved!</translation>
    </message>
    <message>
        <source>Il salvataggio dell&apos;immagine dell&apos;icona non è stato<byte value="xd"/>
possibile perchè si è verificato il seguente errore:<byte value="xd"/>
%1<byte value="xd"/>
Errore nunero : %2</source>
        <translation>The image of the icon could not be saved<byte value="xd"/>
because of the following error:<byte value="xd"/>
%1<byte value="xd"/>
Error number: %2</translation>
    </message>
    <message>
        <source>Tutte le %1 bitmap, sono state salvate correttamente in:<byte value="xd"/>
%2</source>
        <translation>All %1 bitmaps were saved in:<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>Attenzione:<byte value="xd"/>
non tutte le %1 bitmapsono state salvate correttamente in:<byte value="xd"/>
%2</source>
        <translation>Warning:<byte value="xd"/>
not all %1 bitmaps were saved in:<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>Tutte le %1 icona, sono state salvate correttamente in:<byte value="xd"/>
%2</source>
        <translation>All %1 icons were saved in:<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>Attenzione:<byte value="xd"/>
non tutte le %1 iconasono state salvate correttamente in:<byte value="xd"/>
%2</source>
        <translation>Warning:<byte value="xd"/>
not all %1 icons were saved in:<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>Tutte le %1 png, sono state salvate correttamente in:<byte value="xd"/>
%2</source>
        <translation>All %1 PNG pictures were saved in:<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>Attenzione:<byte value="xd"/>
non tutte le %1 pngsono state salvate correttamente in:<byte value="xd"/>
%2</source>
        <translation>Warning:<byte value="xd"/>
not all %1 PNG pictures were saved in:<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>File (*.%1)</source>
        <translation>File (*.%1)</translation>
    </message>
    <message>
        <source>File*.%1 (*.%1)</source>
        <translation>File*.%1 (*.%1)</translation>
    </message>
    <message>
        <source>La cartella %1 non esiste.</source>
        <translation>The folder %1 does not exist.</translation>
    </message>
    <message>
        <source>Il programma estrae e visualizza tutte le icone contenute nei file *.exe, *.dll e *.icl (library Microangelo) permettendone  il successivo salvataggio  nella clipboard, oppure come file .bmp e/o file .ico.<byte value="xd"/>
<byte value="xd"/>
        &gt;&gt;&gt;&gt;   N.B.: limitazioni del programma.  &lt;&lt;&lt;&lt;<byte value="xd"/>
Le icone convertite come file .bmp verranno salvate con il formato relativo alla &apos;palette&apos; dei colori video in uso.<byte value="xd"/>
Le icone salvate come file .ico, verranno sempre salvate, indipendentemente dal loro formato originale, nel formato a 16 colori - 32x32 pixel.<byte value="xd"/>
<byte value="xd"/>
</source>
        <translation>The program extracts and shows all the icons held in *.exe, *.dll and *.icl files (Microangelo libraries) and lets you save them to the clipboard, or as .bmp and/or .ico files.<byte value="xd"/>
<byte value="xd"/>
        &gt;&gt;&gt;&gt;   N.B.: limits of the program.  &lt;&lt;&lt;&lt;<byte value="xd"/>
Icons converted to .bmp files are saved in the format of the colour &apos;palette&apos; of the display in use.<byte value="xd"/>
Icons saved as .ico files are always saved in the 16-colour 32x32 pixel format, whatever their original format.<byte value="xd"/>
<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>Versione %1.%2.%3</source>
        <translation>Version %1.%2.%3</translation>
    </message>
    <message>
        <source>%1x%2 PNG</source>
        <translation>%1x%2 PNG</translation>
    </message>
    <message>
        <source>%1x%2 %3 bit (%4 colori)</source>
        <translation>%1x%2 %3-bit (%4 colours)</translation>
    </message>
    <message>
        <source>%1x%2 %3 bit</source>
        <translation>%1x%2 %3-bit</translation>
    </message>
    <message>
        <source>%1x%2</source>
        <translation>%1x%2</translation>
    </message>
    <message>
        <source>Orvanta - Errore</source>
        <translation>Orvanta - Error</translation>
    </message>
    <message>
        <source>Uso: orvanta [CARTELLA | FILE]</source>
        <translation>Usage: orvanta [FOLDER | FILE]</translation>
    </message>
    <message>
        <source>Il file<byte value="xd"/>
%1<byte value="xd"/>
non contiene icone</source>
        <translation>The file<byte value="xd"/>
%1<byte value="xd"/>
holds no icons</translation>
    </message>
    <message>
        <source>Impossibile aprire<byte value="xd"/>
%1<byte value="xd"/>
<byte value="xd"/>
Il file o la cartella non esiste.</source>
        <translation>Cannot open<byte value="xd"/>
%1<byte value="xd"/>
<byte value="xd"/>
The file or folder does not exist.</translation>
    </message>
    <message>
        <source>All&apos;opzione %1 manca il valore<byte value="xd"/>
<byte value="xd"/>
%2</source>
        <translation>The option %1 needs a value<byte value="xd"/>
<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>Opzione sconosciuta: %1<byte value="xd"/>
<byte value="xd"/>
%2</source>
        <translation>Unknown option: %1<byte value="xd"/>
<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>Si può aprire una sola cartella o un solo file (indicati: %1).<byte value="xd"/>
<byte value="xd"/>
%2</source>
        <translation>Only one folder or one file can be opened (given: %1).<byte value="xd"/>
<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>predefinito</source>
        <translation>default</translation>
    </message>
    <message>
        <source>Rimovibile</source>
        <translation>Removable</translation>
    </message>
    <message>
        <source>Attenzione: il file richiede troppo lavoro per la sua dimensione.<byte value="xd"/>
Il file NON è stato salvato.</source>
        <translation>Warning: the file asks for too much work for its size.<byte value="xd"/>
The file was NOT saved.</translation>
    </message>
    <message>
        <source>Attenzione: il file richiede troppo lavoro per la sua dimensione.<byte value="xd"/>
L&apos;icona NON è stata copiata.</source>
        <translation>Warning: the file asks for too much work for its size.<byte value="xd"/>
The icon was NOT copied.</translation>
    </message>
    <message>
        <source>Attenzione: il file richiede troppo lavoro per la sua dimensione.<byte value="xd"/>
Esportazione interrotta: salvate %1 icone su %2 in:<byte value="xd"/>
%3</source>
        <translation>Warning: the file asks for too much work for its size.<byte value="xd"/>
Export stopped: %1 of %2 icons saved in:<byte value="xd"/>
%3</translation>
    </message>
    <message>
        <source>Dall&apos;elenco dei file: Ctrl+Sinistra e Ctrl+Destra scelgono un&apos;icona, Ctrl+Spazio la seleziona, Ctrl+C la copia, Menu o Maiusc+F10 apre il menu, Ctrl+PagSu e Ctrl+PagGiù cambiano pagina</source>
        <translation>From the file list: Ctrl+Left and Ctrl+Right choose an icon, Ctrl+Space selects it, Ctrl+C copies it, Menu or Shift+F10 opens the menu, Ctrl+Page Up and Ctrl+Page Down turn the page</translation>
    </message>
    <message>
        <source>Esiste già una cartella con questo nome</source>
        <translation>A folder with this name already exists</translation>
    </message>
    <message>
        <source>Esiste già con questo nome qualcosa che non è un file</source>
        <translation>Something that is not a file already has this name</translation>
    </message>
    <message>
        <source>Il file o la cartella non esiste</source>
        <translation>No such file or folder</translation>
    </message>
    <message>
        <source>Permesso negato</source>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>Operazione non permessa</source>
        <translation>Operation not permitted</translation>
    </message>
    <message>
        <source>Spazio esaurito sul disco</source>
        <translation>No space left on the disk</translation>
    </message>
    <message>
        <source>Quota del disco superata</source>
        <translation>Disk quota exceeded</translation>
    </message>
    <message>
        <source>Il file system è in sola lettura</source>
        <translation>The file system is read-only</translation>
    </message>
    <message>
        <source>È una cartella</source>
        <translation>Is a folder</translation>
    </message>
    <message>
        <source>Non è una cartella</source>
        <translation>Not a folder</translation>
    </message>
    <message>
        <source>Nome del file troppo lungo</source>
        <translation>File name too long</translation>
    </message>
    <message>
        <source>Il file esiste già</source>
        <translation>The file already exists</translation>
    </message>
    <message>
        <source>Errore di input/output</source>
        <translation>Input/output error</translation>
    </message>
    <message>
        <source>Troppi file aperti</source>
        <translation>Too many open files</translation>
    </message>
    <message>
        <source>Troppi file aperti nel sistema</source>
        <translation>Too many open files in the system</translation>
    </message>
    <message>
        <source>Nessun dato disponibile</source>
        <translation>No data available</translation>
    </message>
    <message>
        <source>Troppi livelli di collegamenti simbolici</source>
        <translation>Too many levels of symbolic links</translation>
    </message>
    <message>
        <source>File troppo grande</source>
        <translation>File too large</translation>
    </message>
    <message>
        <source>Dispositivo o risorsa occupata</source>
        <translation>Device or resource busy</translation>
    </message>
    <message>
        <source>File eseguibile in uso</source>
        <translation>Executable file in use</translation>
    </message>
    <message>
        <source>Collegamento tra dispositivi diversi non permesso</source>
        <translation>Link between different devices not permitted</translation>
    </message>
    <message>
        <source>Dispositivo inesistente</source>
        <translation>No such device</translation>
    </message>
    <message>
        <source>Dispositivo o indirizzo inesistente</source>
        <translation>No such device or address</translation>
    </message>
    <message>
        <source>La cartella non è vuota</source>
        <translation>The folder is not empty</translation>
    </message>
    <message>
        <source>Argomento non valido</source>
        <translation>Invalid argument</translation>
    </message>
    <message>
        <source>Memoria esaurita</source>
        <translation>Out of memory</translation>
    </message>
    <message>
        <source>Chiamata di sistema interrotta</source>
        <translation>Interrupted system call</translation>
    </message>
    <message>
        <source>Riferimento al file non più valido</source>
        <translation>Stale file handle</translation>
    </message>
    <message>
        <source>Il salvataggio dell&apos;immagine dell&apos;icona non è stato<byte value="xd"/>
possibile perchè si è verificato il seguente errore:<byte value="xd"/>
%1</source>
        <translation>The image of the icon could not be saved<byte value="xd"/>
because of the following error:<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>Non è un file</source>
        <translation>Not a file</translation>
    </message>
    <message>
        <source>Lettura del file non riuscita</source>
        <translation>The file could not be read</translation>
    </message>
    <message>
        <source>Il file non è un programma o una libreria di Windows</source>
        <translation>The file is not a Windows program or library</translation>
    </message>
    <message>
        <source>Il file è troncato</source>
        <translation>The file is cut short</translation>
    </message>
    <message>
        <source>Il file è danneggiato</source>
        <translation>The file is damaged</translation>
    </message>
    <message>
        <source>Il file non contiene icone</source>
        <translation>The file holds no icons</translation>
    </message>
    <message>
        <source>L&apos;icona non esiste più nel file</source>
        <translation>The icon is no longer in the file</translation>
    </message>
    <message>
        <source>Il cursore non esiste più nel file</source>
        <translation>The cursor is no longer in the file</translation>
    </message>
    <message>
        <source>Il cursore non ha un&apos;immagine leggibile</source>
        <translation>The cursor has no image that can be read</translation>
    </message>
    <message>
        <source>L&apos;icona non ha un&apos;immagine leggibile</source>
        <translation>The icon has no image that can be read</translation>
    </message>
    <message>
        <source>Il file richiede troppo lavoro per la sua dimensione</source>
        <translation>The file asks for too much work for its size</translation>
    </message>
    <message>
        <source>Scrittura del file non riuscita</source>
        <translation>The file could not be written</translation>
    </message>
    <message>
        <source>Errore interno del programma</source>
        <translation>Internal error of the program</translation>
    </message>
    <message>
        <source>Cursori del file</source>
        <translation>Cursors of the file</translation>
    </message>
    <message>
        <source>Cursore %1</source>
        <translation>Cursor %1</translation>
    </message>
    <message>
        <source>%1, punto attivo (%2, %3)</source>
        <translation>%1, hotspot (%2, %3)</translation>
    </message>
    <message>
        <source>fotogrammi: %1, passi: %2, ciclo: %3 ms</source>
        <translation>frames: %1, steps: %2, loop: %3 ms</translation>
    </message>
    <message>
        <source>Il file selezionato contiene  %1  Cursori</source>
        <translation>The selected file holds  %1  cursors</translation>
    </message>
    <message>
        <source>Il file selezionato contiene  %1  Cursore</source>
        <translation>The selected file holds  %1  cursor</translation>
    </message>
    <message>
        <source>C&amp;ursori</source>
        <translation>C&amp;ursors</translation>
    </message>
    <message>
        <source>Mostra nella griglia i cursori del file al posto delle icone, e viceversa</source>
        <translation>Shows the file&apos;s cursors in the grid instead of its icons, and back</translation>
    </message>
    <message>
        <source>Mostra i cursori del file</source>
        <translation>Show the file&apos;s cursors</translation>
    </message>
    <message>
        <source>Ricerca file cursore (.cur, .ani) e programmi con cursori ma senza icone</source>
        <translation>Searches cursor files (.cur, .ani) and programs with cursors but no icons</translation>
    </message>
    <message>
        <source>           Nessun file cursore<byte value="xd"/>
           né programma con cursori<byte value="xd"/>
presente nella directory corrente.</source>
        <translation>           No cursor file<byte value="xd"/>
           nor program with cursors<byte value="xd"/>
in the current folder.</translation>
    </message>
    <message>
        <source>Salva come PNG i cursori selezionati...</source>
        <translation>Save selected cursors as PNG...</translation>
    </message>
    <message>
        <source>Salva cursore originale...</source>
        <translation>Save original cursor...</translation>
    </message>
    <message>
        <source>Salva i cursori originali selezionati...</source>
        <translation>Save selected original cursors...</translation>
    </message>
    <message>
        <source>Salva come Xcursor...</source>
        <translation>Save as Xcursor...</translation>
    </message>
    <message>
        <source>Salva come Xcursor i cursori selezionati...</source>
        <translation>Save selected cursors as Xcursor...</translation>
    </message>
    <message>
        <source>Salva tutti come PNG...</source>
        <translation>Save all cursors as PNG...</translation>
    </message>
    <message>
        <source>Salva tutti i cursori originali...</source>
        <translation>Save all original cursors...</translation>
    </message>
    <message>
        <source>Salva tutti come Xcursor...</source>
        <translation>Save all cursors as Xcursor...</translation>
    </message>
    <message>
        <source>Crea tema di cursori…</source>
        <translation>Make cursor theme…</translation>
    </message>
    <message>
        <source> - Salva tutti come PNG</source>
        <translation> - Save all cursors as PNG</translation>
    </message>
    <message>
        <source> - Salva cursore originale</source>
        <translation> - Save original cursor</translation>
    </message>
    <message>
        <source> - Salva come Xcursor</source>
        <translation> - Save as Xcursor</translation>
    </message>
    <message>
        <source>Attenzione: il file richiede troppo lavoro per la sua dimensione.<byte value="xd"/>
Il cursore NON è stato copiato.</source>
        <translation>Warning: the file asks for too much work for its size.<byte value="xd"/>
The cursor was NOT copied.</translation>
    </message>
    <message>
        <source>Cursore copiato nella clipboard</source>
        <translation>Cursor copied to the clipboard</translation>
    </message>
    <message>
        <source>Il salvataggio del cursore non è stato<byte value="xd"/>
possibile perché si è verificato il seguente errore:<byte value="xd"/>
%1</source>
        <translation>The cursor could not be saved<byte value="xd"/>
because of the following error:<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>Il salvataggio del cursore non è stato<byte value="xd"/>
possibile perché si è verificato il seguente errore:<byte value="xd"/>
%1<byte value="xd"/>
Errore numero : %2</source>
        <translation>The cursor could not be saved<byte value="xd"/>
because of the following error:<byte value="xd"/>
%1<byte value="xd"/>
Error number: %2</translation>
    </message>
    <message>
        <source>Tutti i %1 cursori sono stati salvati correttamente in:<byte value="xd"/>
%2</source>
        <translation>All %1 cursors were saved in:<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>Attenzione:<byte value="xd"/>
non tutti i %1 cursori sono stati salvati correttamente in:<byte value="xd"/>
%2</source>
        <translation>Warning:<byte value="xd"/>
not all %1 cursors were saved in:<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>Tutti i %1 file Xcursor sono stati salvati correttamente in:<byte value="xd"/>
%2</source>
        <translation>All %1 Xcursor files were saved in:<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>Attenzione:<byte value="xd"/>
non tutti i %1 file Xcursor sono stati salvati correttamente in:<byte value="xd"/>
%2</source>
        <translation>Warning:<byte value="xd"/>
not all %1 Xcursor files were saved in:<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>Attenzione: il file richiede troppo lavoro per la sua dimensione.<byte value="xd"/>
Esportazione interrotta: salvati %1 cursori su %2 in:<byte value="xd"/>
%3</source>
        <translation>Warning: the file asks for too much work for its size.<byte value="xd"/>
Export stopped: %1 of %2 cursors saved in:<byte value="xd"/>
%3</translation>
    </message>
    <message>
        <source>Il tema di cursori «%1» esiste già in:<byte value="xd"/>
%2<byte value="xd"/>
Sostituirlo con quello fatto dallo schema di questa cartella?</source>
        <translation>The cursor theme “%1” already exists in:<byte value="xd"/>
%2<byte value="xd"/>
Replace it with the one made from this folder&apos;s scheme?</translation>
    </message>
    <message>
        <source>Il tema «%1» è pronto in %2: sceglierlo nelle impostazioni del desktop (aspetto, puntatore del mouse)</source>
        <translation>The theme “%1” is ready in %2: choose it in the desktop&apos;s settings (appearance, mouse pointer)</translation>
    </message>
    <message>
        <source>Attenzione: cursori dello schema mancanti o illeggibili, assenti dal tema: %1</source>
        <translation>Warning: cursors of the scheme that are missing or unreadable, left out of the theme: %1</translation>
    </message>
    <message>
        <source>Il tema di cursori non è stato creato in:<byte value="xd"/>
%1<byte value="xd"/>
perché si è verificato il seguente errore:<byte value="xd"/>
%2</source>
        <translation>The cursor theme could not be made in:<byte value="xd"/>
%1<byte value="xd"/>
because of the following error:<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>Il tema di cursori non è stato creato in:<byte value="xd"/>
%1<byte value="xd"/>
perché si è verificato il seguente errore:<byte value="xd"/>
%2<byte value="xd"/>
Errore numero : %3</source>
        <translation>The cursor theme could not be made in:<byte value="xd"/>
%1<byte value="xd"/>
because of the following error:<byte value="xd"/>
%2<byte value="xd"/>
Error number: %3</translation>
    </message>
</context>
</TS>
