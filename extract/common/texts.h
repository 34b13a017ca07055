#pragma once

// The texts that an extraction run shows, whichever front end shows them: the status line,
// the two message boxes, the log, and the names of the folders and files it writes, plus the
// application title. The other user-visible texts live with the front end that shows them:
// the window's in app/window_texts.h and in its form description app/main_window.ui,
// korvane-cli's usage and help in cli/command_line.cpp and its own messages (a wrong
// command line, an error no part of the run handled) in cli/main.cpp, and korvane's usage
// and messages in app/main.cpp. Those are English, for the command line; every text of
// the window and of a run is Polish.

namespace korvane::texts {

inline constexpr char kApplicationTitle[] = "Korvane";

// Status line.
inline constexpr char kUnreadable[] = "Nie można odczytać pliku.";
inline constexpr char kNotAProject[] = "Nieprawidłowy plik GM6.";
inline constexpr char kUnsupportedVersion[] = "Nieprawidłowa wersja projektu ( obsługiwane: GM6.1 )";
inline constexpr char kProjectAccepted[] =
    "OK. Teraz wybierz folder do którego chcesz zapisać wyciągnięte grafiki.";
inline constexpr char kFolderChosen[] = "Naciśnij przycisk \"Wyciągnij!\" aby rozpocząć.";
inline constexpr char kSummaryBefore[] = "Wyciągnięto ";
inline constexpr char kSummaryAfter[] = " plik(ów.)";
// The summary when some items were not written: ", nie zapisano " + count + ".".
inline constexpr char kSummaryNotWrittenBefore[] = " plik(ów.), nie zapisano ";
inline constexpr char kSummaryNotWrittenAfter[] = ".";
// Added before that full stop when the walk was cut short: "Wyciągnięto N plik(ów.),
// przerwano." or "Wyciągnięto N plik(ów.), nie zapisano M, przerwano.".
inline constexpr char kSummaryCutShort[] = ", przerwano";

// Message boxes.
inline constexpr char kOutputFolderCaption[] = "Korvane - Błąd";
inline constexpr char kOutputFolderBefore[] = "Folder ";
inline constexpr char kOutputFolderAfter[] = " nie istnieje.";
inline constexpr char kUnexpectedErrorBefore[] = "Wystąpił niespodziewany błąd ( ";
inline constexpr char kUnexpectedErrorAfter[] = " )";
// The message of an error that carries none of its own, in the unexpected-error box and in
// the window's error box.
inline constexpr char kUnknownError[] = "nieznany wyjątek";

// Log headings.
inline constexpr char kHeadingLoading[] = "Obrazy z loadingu";
inline constexpr char kHeadingIcon[] = "Ikona:";
inline constexpr char kHeadingSounds[] = "Soundy:";
inline constexpr char kHeadingSprites[] = "Sprity:";
inline constexpr char kHeadingBackgrounds[] = "Backgroundy:";

// With --everything: the headings of the sections after the backgrounds.
inline constexpr char kHeadingPaths[] = "Pathy:";
inline constexpr char kHeadingScripts[] = "Skrypty:";
inline constexpr char kHeadingDataFiles[] = "Pliki danych:";  // 5.x
inline constexpr char kHeadingFonts[] = "Fonty:";
inline constexpr char kHeadingTimelines[] = "Timeliny:";
inline constexpr char kHeadingObjects[] = "Obiekty:";
inline constexpr char kHeadingRooms[] = "Roomy:";
inline constexpr char kHeadingProject[] = "Projekt:";
// With --everything: the gallery page, written last, at the top of the resource folder.
inline constexpr char kHeadingGallery[] = "Galeria:";

// Log item lines.
inline constexpr char kLineBackBar[] = " Back progress bar image";
inline constexpr char kLineFrontBar[] = " Front progress bar image";
inline constexpr char kLineLoadingImage[] = " Loading image";
inline constexpr char kLineNoBars[] = " Nie znaleziono progress barów.";
inline constexpr char kLineNoLoadingImage[] = " Nie znaleziono loading image.";
inline constexpr char kLineIcon[] = " Jest.";
inline constexpr char kLineSubimage[] = "   Subimage ";
// With --everything: an object's or room's JSON file, after the lines of its code files.
inline constexpr char kLineProperties[] = "   Właściwości";
// A room's creation code, and an instance's: "   Instancja 100001".
inline constexpr char kLineRoomCode[] = "   Kod utworzenia";
inline constexpr char kLineInstanceCode[] = "   Instancja ";
// A moment's code action: "   Moment 30".
inline constexpr char kLineMoment[] = "   Moment ";
// A 5.x data file kept outside the project: only its JSON file is written.
inline constexpr char kLineDataFileNotStored[] = "   Plik nie jest przechowywany w projekcie.";
inline constexpr char kLineGameInformation[] = " Informacje o grze";
inline constexpr char kLineResourceTree[] = " Drzewo zasobów";
inline constexpr char kLineProjectLists[] = " Dane projektu";
// With --everything: the gallery page (index.html) was written.
inline constexpr char kLineGallery[] = " Strona galerii";
// With --everything: a sprite of several subimages as one animated image (.webp) and as a
// strip of its subimages side by side (.png), after its subimages' lines; when they cannot
// be made, "   Pominięto animację i pasek: " + reason + ".", one of kMotion*.
inline constexpr char kLineSpriteAnimation[] = "   Animacja";
inline constexpr char kLineSpriteStrip[] = "   Pasek subimage'ów";
inline constexpr char kLineNoMotionBefore[] = "   Pominięto animację i pasek: ";
inline constexpr char kLineNoMotionAfter[] = ".";
inline constexpr char kMotionMissingFrame[] = "brak subimage'a ";  // followed by its number
inline constexpr char kMotionSizesDiffer[] = "subimage'y mają różne rozmiary";
inline constexpr char kMotionTooManyFrames[] = "zbyt wiele subimage'ów";
// Instead of kLineSpriteAnimation, before the strip's line, when the animation's encoder
// would hold more than the run may (sprite_motion.h): "   Pominięto animację: " + reason + ".".
inline constexpr char kLineNoAnimationBefore[] = "   Pominięto animację: ";
inline constexpr char kAnimationTooMuchMemory[] = "jej klatki zajęłyby zbyt wiele pamięci";
// With --everything: a room drawn as the game shows it at its start, after its JSON file's
// line. Images it needs that are missing or damaged are left out and named after it:
// "   Pominięto w obrazie: sprite spr_gracz, background 3, obiekt 7." (an entry's name when
// it exists, its index when not). A room that cannot be drawn at all says
// "   Nie narysowano obrazu: " + reason + ".", one of kPicture*.
inline constexpr char kLineRoomPicture[] = "   Obraz";
inline constexpr char kLineLeftOutBefore[] = "   Pominięto w obrazie: ";
inline constexpr char kLineLeftOutAfter[] = ".";
inline constexpr char kLeftOutSprite[] = "sprite ";
inline constexpr char kLeftOutBackground[] = "background ";
inline constexpr char kLeftOutObject[] = "obiekt ";
inline constexpr char kLineNoPictureBefore[] = "   Nie narysowano obrazu: ";
inline constexpr char kLineNoPictureAfter[] = ".";
inline constexpr char kPictureNoSize[] = "room nie ma rozmiaru";
inline constexpr char kPictureTooManyItems[] = "zbyt wiele instancji i kafelków";
// The rooms drawn before it have used up the pixels a project of this size may have drawn.
inline constexpr char kPictureOverBudget[] = "wyczerpano limit pikseli obrazów roomów";
// Instead of kLineRoomPicture, a room too large to draw whole (room_picture.h), drawn
// scaled down by a whole factor K: "   Obraz w skali 1:K".
inline constexpr char kLineRoomPictureScaled[] = "   Obraz w skali 1:";
// --everything: a room as a map of the Tiled editor (tiled_map.h), after its picture's
// lines: "   Mapa Tiled"; each image a map needs, the first time one does:
// "   Obraz do mapy: tilesety/FILE.png"; a map that cannot be made:
// "   Nie zapisano mapy: " + reason + "." (kPictureTooManyItems, kPictureNoSize); what a
// map leaves out:
// "   Pominięto w mapie: background 3, ..." as for the picture. After the last room, under
// kHeadingRoomTilesets, the tilesets: " tilesety/NAME.tsx".
inline constexpr char kLineRoomMap[] = "   Mapa Tiled";
inline constexpr char kLineMapImage[] = "   Obraz do mapy: ";
inline constexpr char kLineNoMapBefore[] = "   Nie zapisano mapy: ";
inline constexpr char kLineNoMapAfter[] = ".";
inline constexpr char kLineMapLeftOutBefore[] = "   Pominięto w mapie: ";
inline constexpr char kMapTooManyTiles[] = "zbyt wiele różnych kafelków w projekcie";
inline constexpr char kMapStretchedTooLarge[] = "rozciągnięty background ";
// An image a map would show that is wider or taller than any picture is drawn
// (RoomPicture::kLargestSide): its rows alone would cost more memory than the file allows.
inline constexpr char kMapImageTooLarge[] = "obraz o boku dłuższym niż 16384 piksele";
inline constexpr char kHeadingRoomTilesets[] = "Tilesety map roomów:";
// 8.x: an entry's compressed block held bytes after its fields, or was damaged after them;
// the fields were read and written, the walk goes on with the next block.
inline constexpr char kLineBlockNotExact[] =
    "   Uwaga: blok wpisu ma po polach nadmiarowe lub uszkodzone bajty.";
// The sections were read to their end and the file still holds bytes after them:
// "Uwaga: po ostatniej sekcji plik ma jeszcze N bajtów.".
inline constexpr char kLineBytesLeftBefore[] = "Uwaga: po ostatniej sekcji plik ma jeszcze ";
inline constexpr char kLineBytesLeftAfter[] = " bajtów.";
// Added after an item's line when its file was not written in full.
inline constexpr char kLineNotWrittenBefore[] = "   Nie zapisano: ";
inline constexpr char kLineNotWrittenAfter[] = ".";
inline constexpr char kLineDamaged[] = "   Uszkodzone dane, plik jest pusty.";
// Added after the last item's lines when the project file could not be read to its end.
inline constexpr char kLineCutShort[] = "Przerwano: plik projektu jest uszkodzony lub niekompletny.";
// Instead, when the walk met a part of the project whose layout Korvane does not know yet
// (an include file, say): "Przerwano: Korvane nie odczytuje jeszcze tej części projektu: " +
// the part + ".".
inline constexpr char kLineNotYetReadBefore[] =
    "Przerwano: Korvane nie odczytuje jeszcze tej części projektu: ";
inline constexpr char kLineNotYetReadAfter[] = ".";
// Instead, when the project file could not be opened again for the walk after its header
// was checked (no file descriptor left, the file taken away meanwhile).
inline constexpr char kLineNotReopened[] = "Przerwano: nie można ponownie otworzyć pliku projektu.";
// The reasons of "Nie zapisano"; any other failure gives the system's own message.
inline constexpr char kReasonNoSpace[] = "brak miejsca na dysku";
inline constexpr char kReasonNoAccess[] = "brak dostępu";
inline constexpr char kReasonNameTooLong[] = "zbyt długa nazwa";
inline constexpr char kReasonNoFolder[] = "brak folderu";
inline constexpr char kReasonFolderInTheWay[] = "w tym miejscu jest folder";
inline constexpr char kReasonLinkInTheWay[] = "w tym miejscu jest dowiązanie";
inline constexpr char kReasonTooLarge[] = "plik zbyt duży";
inline constexpr char kReasonLocked[] = "plik jest zajęty przez inny program";
// With --png: added after an image's line when the image was written as the BMP it is
// stored as, followed by the reason, one of kBmp*.
inline constexpr char kLineNotConvertedBefore[] = "   Nie przekształcono do PNG: ";
inline constexpr char kLineNotConvertedAfter[] = ".";
inline constexpr char kBmpNotBmp[] = "to nie jest plik BMP";
inline constexpr char kBmpDamagedHeader[] = "uszkodzony nagłówek BMP";
inline constexpr char kBmpRle[] = "obraz skompresowany metodą RLE";
inline constexpr char kBmpUnsupportedCompression[] = "nieobsługiwany rodzaj kompresji";
inline constexpr char kBmpUnsupportedDepth[] = "nieobsługiwana liczba bitów na piksel";
inline constexpr char kBmpTooLarge[] = "obraz zbyt duży";
inline constexpr char kBmpPaletteTooLarge[] = "paleta większa niż pozwala liczba bitów";
inline constexpr char kBmpDataTooShort[] = "rozmiar obrazu nie zgadza się z danymi";
inline constexpr char kBmpNoMemory[] = "brak pamięci";
// A fragment too long to show whole in the log: its first bytes, then this.
inline constexpr char kShortenedName[] = "…";
// What a fragment gets to tell it from an earlier entry's equal one: "~2", "~3", ...
inline constexpr char kClaimSuffix[] = "~";

// --repair: the log of a repair, one line for each change made to what could be read, then
// one line saying what was written. A part is named by one of kRepairPart*.
inline constexpr char kHeadingRepair[] = "Naprawa projektu:";
// "Naprawiono: plik kończy się w części sprity, we wpisie 3 (spr_gracz), bajt 12345;
// zachowano 3 wpisy przed nim." (the entry and its name only where they are known).
inline constexpr char kRepairCutBefore[] = "Naprawiono: plik kończy się w części ";
inline constexpr char kRepairCutEntry[] = ", we wpisie ";
inline constexpr char kRepairCutOffset[] = ", bajt ";
inline constexpr char kRepairCutKeptBefore[] = "; zachowano wpisów przed nim: ";
// After that, when the entry itself was kept with the fields read before the cut.
inline constexpr char kRepairCutEntryKept[] = "; sam wpis zachowano z polami odczytanymi przed uszkodzeniem";
inline constexpr char kRepairCutAfter[] = ".";
// 8.x: "Naprawiono: bloku ustawień gry nie dało się odczytać (bajt 1234); zapisano ustawienia
// nowego projektu, ikonę i obrazy ładowania stracono." The parts after it are read on.
inline constexpr char kRepairSettingsLostBefore[] = "Naprawiono: bloku ustawień gry nie dało się odczytać (bajt ";
inline constexpr char kRepairSettingsLostAfter[] =
    "); zapisano ustawienia nowego projektu, ikonę i obrazy ładowania stracono.";
// Where the loading images were read whole before the fault: "...(bajt 1234); zachowano
// ustawienia do obrazów ładowania włącznie, resztę zapisano jak w nowym projekcie, ikonę
// stracono."
inline constexpr char kRepairSettingsLostImagesKeptAfter[] =
    "); zachowano ustawienia do obrazów ładowania włącznie, resztę zapisano jak w nowym projekcie, ikonę stracono.";
// "Naprawiono: część backgroundy zapisano pustą (nie dało się jej odczytać)."
inline constexpr char kRepairPartEmptyBefore[] = "Naprawiono: część ";
inline constexpr char kRepairPartEmptyAfter[] = " zapisano pustą (nie dało się jej odczytać).";
// "Naprawiono: sprity, wpis 2 (spr_gracz): uszkodzony obraz, subimage 1, zapisano pusty."
inline constexpr char kRepairEntryBefore[] = "Naprawiono: ";
inline constexpr char kRepairEntryIndex[] = ", wpis ";
inline constexpr char kRepairEmptiedImage[] = ": uszkodzony obraz, zapisano pusty";
inline constexpr char kRepairEmptiedSubimage[] = ": uszkodzony obraz, subimage ";
inline constexpr char kRepairEmptiedSubimageAfter[] = ", zapisano pusty";
inline constexpr char kRepairEmptiedSound[] = ": uszkodzone dane dźwięku, zapisano pusty dźwięk";
inline constexpr char kRepairEmptiedDataFile[] = ": uszkodzone dane pliku, zapisano pusty plik";
inline constexpr char kRepairEmptiedBlock[] =
    ": blok miał po polach nadmiarowe lub uszkodzone bajty, zapisano go od nowa z pól";
// 8.x: "Naprawiono: sprity, wpis 27: blok wpisu nie daje się rozpakować, wpis stracono
// (zapisano pusty slot)." The entries after it are read on.
inline constexpr char kRepairEmptiedEntry[] =
    ": blok wpisu nie daje się rozpakować, wpis stracono (zapisano pusty slot)";
inline constexpr char kRepairEntryAfter[] = ".";
inline constexpr char kRepairTreeRebuilt[] = "Naprawiono: drzewo zasobów zbudowano od nowa z zachowanych wpisów.";
// "Naprawiono: z drzewa zasobów usunięto 4 odwołania do nieistniejących wpisów."
inline constexpr char kRepairTreeRemovedBefore[] = "Naprawiono: z drzewa zasobów usunięto ";
inline constexpr char kRepairTreeRemovedAfter[] = " odwołania do nieistniejących wpisów.";
inline constexpr char kRepairRoomOrderRebuilt[] = "Naprawiono: kolejność roomów zbudowano od nowa z zachowanych roomów.";
inline constexpr char kRepairRoomOrderRemovedBefore[] = "Naprawiono: z kolejności roomów usunięto ";
inline constexpr char kRepairRoomOrderRemovedAfter[] = " nieistniejące roomy.";
// "Naprawiono: ostatnie id: instancji 100010 (było 100004), kafelka 10000000 (było 10000000)."
inline constexpr char kRepairLastIdsBefore[] = "Naprawiono: ostatnie id: instancji ";
inline constexpr char kRepairLastIdsTile[] = ", kafelka ";
inline constexpr char kRepairLastIdsWas[] = " (było ";
inline constexpr char kRepairLastIdsWasAfter[] = ")";
inline constexpr char kRepairLastIdsAfter[] = ".";
// "Naprawiono: pominięto 12 bajtów po drzewie zasobów."
inline constexpr char kRepairBytesAfterBefore[] = "Naprawiono: pominięto ";
inline constexpr char kRepairBytesAfterAfter[] = " bajtów po drzewie zasobów.";
// Nothing needed mending, but the file written differs from the one read from byte B on:
// "Naprawiono: plik zapisano tak, jak zapisuje go jego wersja; różni się od wejścia od bajtu B."
inline constexpr char kRepairWrittenOtherwiseBefore[] =
    "Naprawiono: plik zapisano tak, jak zapisuje go jego wersja; różni się od wejścia od bajtu ";
inline constexpr char kRepairWrittenOtherwiseAfter[] = ".";
// The last line: the project needed nothing, or was repaired.
inline constexpr char kRepairUntouched[] = "Projekt jest cały: zapisano go bez zmian.";
inline constexpr char kRepairDone[] = "Zapisano naprawiony projekt.";
// Instead of the file: why nothing was written. "Nie naprawiono: " + reason + ".".
inline constexpr char kRepairRefusedBefore[] = "Nie naprawiono: ";
inline constexpr char kRepairRefusedAfter[] = ".";
inline constexpr char kRepairNoVersion[] = "nieobsługiwana wersja projektu";
inline constexpr char kRepairNoSettings[] = "plik kończy się przed końcem ustawień gry";
inline constexpr char kRepairExists[] = "plik już istnieje (--force go zastąpi)";
inline constexpr char kRepairIsInput[] = "to jest plik naprawianego projektu";
inline constexpr char kRepairNotWhole[] = "zapisanego pliku nie da się odczytać w całości";
inline constexpr char kRepairUnwritable[] = "tego projektu nie da się zapisać w jego wersji";
// The parts of a project, as the repair's lines name them.
inline constexpr char kRepairPartHeader[] = "nagłówek";
inline constexpr char kRepairPartSettings[] = "ustawienia gry";
inline constexpr char kRepairPartTriggers[] = "triggery";
inline constexpr char kRepairPartConstants[] = "stałe";
inline constexpr char kRepairPartSounds[] = "soundy";
inline constexpr char kRepairPartSprites[] = "sprity";
inline constexpr char kRepairPartBackgrounds[] = "backgroundy";
inline constexpr char kRepairPartPaths[] = "pathy";
inline constexpr char kRepairPartScripts[] = "skrypty";
inline constexpr char kRepairPartDataFiles[] = "pliki danych";
inline constexpr char kRepairPartFonts[] = "fonty";
inline constexpr char kRepairPartTimelines[] = "timeliny";
inline constexpr char kRepairPartObjects[] = "obiekty";
inline constexpr char kRepairPartRooms[] = "roomy";
inline constexpr char kRepairPartLastIds[] = "ostatnie id";
inline constexpr char kRepairPartIncludeFiles[] = "pliki dołączane";
inline constexpr char kRepairPartExtensionPackages[] = "pakiety rozszerzeń";
inline constexpr char kRepairPartGameInformation[] = "informacje o grze";
inline constexpr char kRepairPartLibraryCreationCode[] = "kod tworzenia bibliotek";
inline constexpr char kRepairPartRoomOrder[] = "kolejność roomów";
inline constexpr char kRepairPartResourceTree[] = "drzewo zasobów";
inline constexpr char kRepairPartEnd[] = "koniec pliku";
// The JSON report beside the repaired file: NEW_FILE + this.
inline constexpr char kRepairReportSuffix[] = ".naprawa.json";

// Output tree.
inline constexpr char kResourceFolderSuffix[] = "_(zasoby)";
inline constexpr char kFolderLoading[] = "Obrazy z loadingu";
inline constexpr char kFolderIcon[] = "Ikona";
inline constexpr char kFolderSounds[] = "Soundy";
inline constexpr char kFolderSprites[] = "Sprity";
inline constexpr char kFolderBackgrounds[] = "Backgroundy";
// With --everything: the sections after the backgrounds.
inline constexpr char kFolderPaths[] = "Pathy";
inline constexpr char kFolderScripts[] = "Skrypty";
inline constexpr char kFolderFonts[] = "Fonty";
inline constexpr char kFolderTimelines[] = "Timeliny";
inline constexpr char kFolderObjects[] = "Obiekty";
inline constexpr char kFolderRooms[] = "Roomy";
inline constexpr char kFolderProject[] = "Projekt";
inline constexpr char kFolderDataFiles[] = "Pliki danych";
// The tilesets of the rooms' maps, inside kFolderRooms: its path, and its own name there.
inline constexpr char kFolderRoomTilesets[] = "Roomy/tilesety";
inline constexpr char kFolderRoomTilesetsOwn[] = "tilesety";
inline constexpr char kFileGameInformation[] = "informacje_o_grze.rtf";
inline constexpr char kFileResourceTree[] = "drzewo_zasobow.json";
inline constexpr char kFileProjectLists[] = "projekt.json";
// With --everything: the gallery page, in the resource folder itself.
inline constexpr char kFileGallery[] = "index.html";
inline constexpr char kFileBackBar[] = "BackLoadingBar.bmp";
inline constexpr char kFileFrontBar[] = "FrontLoadingBar.bmp";
inline constexpr char kFileLoadingImage[] = "LoadingImage.bmp";
inline constexpr char kFileIcon[] = "ikona.ico";

}  // namespace korvane::texts
