// The game's look in one place: every colour its windows use, the palettes of the standard
// controls that sit among the game's own widgets, and the few ways the windows place a widget in a
// row or a column. The three brightness themes of the main window are in ui/themes.h. Colours are
// texts of a hash sign and six hexadecimal digits (red, green, blue).
#pragma once

#include <QColor>
#include <QString>
#include <string_view>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace slot {

QColor hex_color(std::string_view hex);

// A text colour and a background colour, each a type of its own: a builder that takes both cannot
// have them swapped without the compiler noticing. Builders take the text colour first.
struct Fg {
    explicit Fg(std::string_view hex) : color(hex_color(hex)) {}
    explicit Fg(const char* hex) : color(hex_color(hex)) {}
    explicit Fg(const QColor& c) : color(c) {}
    QColor color;
};
struct Bg {
    explicit Bg(std::string_view hex) : color(hex_color(hex)) {}
    explicit Bg(const char* hex) : color(hex_color(hex)) {}
    explicit Bg(const QColor& c) : color(c) {}
    QColor color;
};

namespace style {

// ---- Shared by several windows ------------------------------------------------------------------
inline constexpr const char* WHITE = "#FFFFFF";
inline constexpr const char* BLACK = "#000000";
// Titles, headings, the RTP group's text, a chosen autoplay count, the collect button.
inline constexpr const char* GOLD = "#FFD700";
inline constexpr const char* GOLD_PRESSED = "#FFE082";
// The start colour: SPIN, the trigger panel's button, RUN SIMULATION, the autoplay START.
inline constexpr const char* START_GREEN = "#00E676";
inline constexpr const char* START_GREEN_PRESSED = "#69F0AE";
// The main window's plain buttons (VOL, BRIGHT, PAY TABLE) and an unchosen autoplay count.
inline constexpr const char* PLAIN_BUTTON = "#2E4C3E";
inline constexpr const char* CLOSE_BUTTON = "#424242";  // Close, CANCEL
// The light green of subtitles and titles, and the quieter one of notes and pay figures.
inline constexpr const char* TITLE_GREEN = "#81C784";
inline constexpr const char* SOFT_GREEN = "#A5D6A7";

// ---- Main window --------------------------------------------------------------------------------
inline constexpr const char* MODE_BUTTON = "#512DA8";
inline constexpr const char* SPEED_BUTTON = "#00838F";
inline constexpr const char* SIMULATE_BUTTON = "#FF6F00";
inline constexpr const char* RESET_BUTTON = "#D84315";
inline constexpr const char* RESET_ALL_BUTTON = "#B71C1C";
inline constexpr const char* RTP_GROUP = "#1B5E20";
inline constexpr const char* STATUS_LINE = "#122A1E";
inline constexpr const char* GRID_FRAME = "#00140A";
inline constexpr const char* BET_BUTTON = "#37474F";
// BUY BONUS as it is created, disabled, before the first refresh gives it its colours.
inline constexpr const char* BUY_BONUS_CREATED = "#212121";
inline constexpr const char* BUY_BONUS_CREATED_TEXT = "#757575";
// The toolkit's default faces, which the game draws itself: a button (TOP UP before the first
// refresh) and a frame (the top row's background).
inline constexpr const char* TOOLKIT_BUTTON = "#F0F0F0";
inline constexpr const char* TOOLKIT_DEFAULT_BG = "#1F2622";
// The stat boxes' values, left to right (the bet's is white, the win's gold).
inline constexpr const char* CREDITS_TEXT = "#69F0AE";
inline constexpr const char* BONUS_BANK_TEXT = "#FF80AB";
inline constexpr const char* GAME_STATE_TEXT = "#40C4FF";  // the base game; free games in gold
// SPIN while a win counts up (its other roles: START_GREEN, and GOLD in free games).
inline constexpr const char* SKIP_AMBER = "#FFA000";
// BUY BONUS by what it offers: locked (as created), short of credits, for sale.
inline constexpr const char* BUY_LOCKED = BUY_BONUS_CREATED;
inline constexpr const char* BUY_LOCKED_TEXT = BUY_BONUS_CREATED_TEXT;
inline constexpr const char* BUY_NEED = BET_BUTTON;
inline constexpr const char* BUY_NEED_TEXT = "#FF8A80";
inline constexpr const char* BUY_OFFER = "#E65100";
// TOP UP offered, and not.
inline constexpr const char* TOPUP_OPEN = "#00897B";
inline constexpr const char* TOPUP_CLOSED = "#1C2E24";
inline constexpr const char* TOPUP_CLOSED_TEXT = "#526E60";

// ---- Reel cells ---------------------------------------------------------------------------------
inline constexpr const char* CELL_BACKGROUND = "#0A1F16";  // shows only before the first draw
inline constexpr const char* HIGHLIGHT_TILE = "#332204";
inline constexpr const char* HIGHLIGHT_BORDER = "#FFD700";
inline constexpr const char* BADGE_LOW = "#D500F9";   // multipliers below 5
inline constexpr const char* BADGE_HIGH = "#E91E63";  // 5 and more

// ---- Bonus panels -------------------------------------------------------------------------------
inline constexpr const char* BONUS_PANEL = "#061A10";

// ---- The game's other windows (simulator, pay table, history, autoplay, keys, menu) --------------
inline constexpr const char* WINDOW_BG = "#0B1E14";
inline constexpr const char* STRIP_BG = "#081810";   // strips, lists, the pay matrix, fields
inline constexpr const char* PANEL_BG = "#153624";   // panels, the rules
inline constexpr const char* LIGHT_TEXT = "#E8F5E9";
inline constexpr const char* OLDER_TEXT = "#6FA27E";  // games of earlier sessions, an unticked box
inline constexpr const char* NOTICE_TEXT = "#FFB74D";
inline constexpr const char* RULES_TEXT = "#E0E0E0";
inline constexpr const char* LINE_GREEN = "#16432B";  // thin lines on the dark greens
inline constexpr const char* COPY_BUTTON = "#1976D2";
inline constexpr const char* DONATE_BUTTON = "#0070BA";
inline constexpr const char* DONATE_PRESSED = "#003087";
inline constexpr const char* CHOICE_PRESSED = "#3E6A55";  // an unchosen autoplay count, pressed
inline constexpr const char* HISTORY_WIN_TEXT = START_GREEN;  // a game's win in the history list
// The dark palettes' other greens: alternate rows, buttons and fields, the chosen row, the darkest
// edge; and, switched off, a field and its text.
inline constexpr const char* ALTERNATE_ROW = "#0C2318";
inline constexpr const char* CONTROL_FACE = "#123824";
inline constexpr const char* CHOSEN_ROW = "#2E7D52";
inline constexpr const char* DARK_EDGE = "#040D08";
inline constexpr const char* FIELD_OFF = "#10301F";
inline constexpr const char* TEXT_OFF = "#4F7A5F";
// The desktop's light controls.
inline constexpr const char* LIGHT_FACE = "#F0F0F0";
inline constexpr const char* LIGHT_ALTERNATE_ROW = "#F7F7F7";
inline constexpr const char* LIGHT_CHOSEN_ROW = "#0078D7";
inline constexpr const char* LIGHT_TEXT_OFF = "#8C8C8C";
inline constexpr const char* LIGHT_SCROLL_HANDLE = "#C8C8C8";

// ---- Keyboard focus -----------------------------------------------------------------------------
// The ring: the title's gold outside the control, a black line between the two.
inline constexpr const char* FOCUS_RING_GOLD = GOLD;
inline constexpr const char* FOCUS_RING_EDGE = BLACK;

// ---- Palettes of the standard controls ----------------------------------------------------------
// The dark look of the game's lists and tables: light text on the strip colour, the selected row in
// the tiles' green with gold text, headings in gold.
void use_dark_list_colors(QWidget* w);
// Checkboxes and amount boxes on a panel: light text, the box and field in the strip's dark green,
// a gold tick; switched off, the field fades into the panel.
void use_field_colors(QWidget* w);
// A menu in the windows' dark green with light entries and a gold chosen entry.
void use_menu_colors(QWidget* w);
// The plain light look of the desktop's own controls (list, table, scroll bar), for a window
// that keeps them as the desktop draws them.
void use_standard_colors(QWidget* w);
// The same light look with the desktop's grey scroll bar handle.
void use_standard_scroll_bar_colors(QWidget* w);
// A scroll bar without arrows on a panel: the track in the panel's green, the handle in the
// titles' green, gold while dragged.
QString slim_scroll_bar_sheet();

// ---- Placing widgets ----------------------------------------------------------------------------
// A child of a row: spacing before and after it, centred vertically.
void pack(QHBoxLayout* row, QWidget* w, int before, int after);

// How a child of a column takes the column's width.
enum class Across {
    centre,  // its own width, centred
    fill,    // the whole width between the sides
    left,    // its own width, at the left side
};
// A child of a column with spacing above and below it; `sides` keeps it that far from the
// column's edges, and `stretch` is its share of the column's spare height.
void stack(QVBoxLayout* col, QWidget* w, int above, int below, Across across = Across::centre, int sides = 0,
           int stretch = 0);

}  // namespace style

}  // namespace slot
