/*
 * The slot machine's main window builds its widgets, shows what the play object reports, and turns
 * the player's clicks and keys into play commands. The buttons of the top row and the control row
 * come from one table of ButtonSpec entries, and each entry's pointer-to-member puts the new
 * button into its field. The play object is built with this window and platform_; the view calls
 * it makes (show_dashboard, render_cell, set_status, show_bonus_panel and the rest) update the
 * widgets and are passed on to tap_ when one is given. Input takes two paths. An event filter on
 * the window's platform window sees each press and game key before any widget does, and an
 * application-wide AutoplayStopper swallows clicks and keys while autoplay_running_ is set, a flag
 * that only show_dashboard writes. The constructor must build the widgets before play_.start(),
 * because the play object calls back into them at once.
 */
#include "ui/pingpong_slot_machine.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <functional>

#include "engine/symbols.h"
#include "play/speed.h"
#include "store/game_history.h"
#include "ui/accessibility.h"
#include "ui/autoplay_dialog.h"
#include "ui/dashboard_look.h"
#include "ui/fonts.h"
#include "ui/game_actions.h"
#include "ui/history_window.h"
#include "ui/image_loader.h"
#include "ui/keys_window.h"
#include "ui/paytable_window.h"
#include "ui/qt_platform.h"
#include "ui/simulator_window.h"
#include "ui/texts.h"
#include "ui/themes.h"

namespace slot {

namespace {

using kit::make_button;
using kit::qs;
using style::pack;
using style::stack;

// Each platform service the caller left empty gets a toolkit default, and any service that was
// supplied is kept. The scheduler and the dialogs get the window as their parent. The store and
// the history get no default, so they stay as the caller passed them.
Platform with_toolkit_defaults(Platform p, QWidget* window) {
    if (!p.scheduler) p.scheduler = std::make_shared<QtScheduler>(window);
    if (!p.grids) p.grids = std::make_shared<EngineGridSource>();
    if (!p.dialogs) p.dialogs = std::make_shared<QtDialogs>(window);
    if (!p.clipboard) p.clipboard = std::make_shared<QtClipboard>();
    if (!p.browser) p.browser = std::make_shared<QtBrowser>();
    if (!p.sounds) p.sounds = std::make_shared<SystemSoundCues>();
    return p;
}


// The extras are mentioned once, when the status line has stood this long with the machine idle,
// so the welcome (or the result of a quick first spin) is read first.
constexpr int EXTRAS_HINT_DELAY_MS = 4000;

}  // namespace

// Any click or key in any window of the game, while autoplay runs, stops it and is used up. It
// sees every event first, as the program's own filter; a key that would be a shortcut in some
// window is claimed for the key press, which then stops autoplay.
class PingPongSlotMachine::AutoplayStopper : public QObject {
public:
    // The filter lives exactly as long as this object. The machine's destructor resets the stopper
    // before anything else, so the filter never runs against a half-destroyed machine through m_.
    explicit AutoplayStopper(PingPongSlotMachine& m) : m_(m) { qApp->installEventFilter(this); }
    ~AutoplayStopper() override { qApp->removeEventFilter(this); }

protected:
    // Returning true swallows the event. Because this filter sits on the application, it runs
    // before any object's own filter, so a swallowed press never reaches the machine's press hook.
    bool eventFilter(QObject* o, QEvent* e) override {
        // Every event of the program passes here: the flag the last refresh left is read, not the play.
        if (!m_.autoplay_running_) return false;
        switch (e->type()) {
            // The event is accepted so that a key bound as a shortcut arrives as a plain KeyPress,
            // which the case below then handles.
            case QEvent::ShortcutOverride:
                e->accept();
                return true;
            case QEvent::KeyPress:
                // Only the copy of a key event delivered to a platform window is acted on. Copies
                // addressed to widgets pass through, so each key is handled here once.
                if (!o->isWindowType()) return false;
                // A held key is swallowed without asking for a second stop.
                if (static_cast<QKeyEvent*>(e)->isAutoRepeat()) return true;
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                if (!o->isWindowType()) return false;
                break;
            default: return false;
        }
        // The hooked window's own filter will not see this press, so the count it would have kept
        // is raised here.
        if (o == m_.hooked_window_) ++m_.presses_seen_;
        m_.play_.stop_autoplay_by_player();
        return true;
    }

private:
    PingPongSlotMachine& m_;
};

// play_ is handed platform_ only after the defaults are filled in, so platform_ has to be
// initialised before play_. That holds only while its declaration comes first.
PingPongSlotMachine::PingPongSlotMachine(Platform platform, PlayView* tap)
    : QMainWindow(nullptr),
      platform_(with_toolkit_defaults(std::move(platform), this)),
      tap_(tap),
      play_(*this, platform_) {
    setWindowTitle(texts::window_title());
    // As clicks: a disabled button still gets the press (which skips a roll-up).
    actions_ = new GameActions(this, GameActions::Commands{
                                         .press = [this] { press_main_key(); },
                                         .spin = [this] { press_control(bonus_panel ? bonus_panel->button() : btn_spin); },
                                         .mark_next = [this] { focusNextPrevChild(true); },
                                         .mark_previous = [this] { focusNextPrevChild(false); },
                                         .bet_up = [this] { press_control(btn_bet_inc); },
                                         .bet_down = [this] { press_control(btn_bet_dec); },
                                         .history = [this] { open_history(); },
                                         .autoplay = [this] { open_autoplay(); },
                                         .keys = [this] { open_keys(); },
                                     });
    // Not resizable: the window always takes the natural size of its content.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    install_keyboard_focus();
    a11y::install();
    // The images load before any cell exists. set_symbol_images skips null cells, and the cells
    // drawn later take the loaded images through image_for.
    load_images();
    setup_ui();
    // The theme is applied only after setup_ui, because apply_theme touches the widgets it built.
    apply_theme(play_.state().settings.theme());
    ask_autoplay_ = ask_autoplay_settings;
    // The stopper is created once the widgets exist. Until show_dashboard first sets
    // autoplay_running_, it lets every event through.
    autoplay_stopper_ = std::make_unique<AutoplayStopper>(*this);
    // No control has the focus at first (the toolkit would give it to the first one), so the
    // first Tab marks the first control.
    main_container->setFocus(Qt::OtherFocusReason);
    // The game starts only after the whole UI is in place, since its first refresh writes into the
    // labels, the buttons and the cells.
    play_.start();
    // The first grid (or the one a resumed game shows) is what the reel table reads from the start.
    a11y::announce_cells(grid_frame);
    arm_extras_hint();
}

// The teardown order matters. The stopper is removed first, then the filter on the platform
// window, then any pending hint job, whose callback captures this and must not run after
// destruction.
PingPongSlotMachine::~PingPongSlotMachine() {
    autoplay_stopper_.reset();
    if (hooked_window_) hooked_window_->removeEventFilter(this);
    if (extras_hint_job_) platform_.scheduler->cancel(*extras_hint_job_);
}

// At most one hint job is pending at a time, and every new status text restarts the wait. For
// example, with a text at 0 s and another at 3 s, the hint is tried at 7 s and shown only if the
// screen is quiet by then. Once it has been shown it is never armed again.
void PingPongSlotMachine::arm_extras_hint() {
    if (extras_hint_shown_) return;
    if (extras_hint_job_) platform_.scheduler->cancel(*extras_hint_job_);
    extras_hint_job_ = platform_.scheduler->schedule(EXTRAS_HINT_DELAY_MS, [this] {
        // The handle is cleared first, so that the destructor and closeEvent never cancel a job
        // that has already fired.
        extras_hint_job_.reset();
        // Not over a spin, a panel, autoplay or win highlights: the next text will arm it again.
        if (!play_.screen().quiet) return;
        extras_hint_shown_ = true;
        show_status_text(texts::extras_hint());
    });
}

// Symbol images are obtained in one of three ways. With no pending load, they are loaded
// synchronously. If the pending load has already finished, its result is taken at once. Otherwise
// a watcher takes the result when it arrives and then deletes itself. The watcher's parent is the
// window, so it goes with the window if the load never finishes.
void PingPongSlotMachine::load_images() {
    // Decoded at the screen's pixel density, so that the symbols stay sharp on a scaled screen.
    const int pixel_size = symbol_pixel_size(devicePixelRatioF());
    const std::filesystem::path dir = find_asset_dir();
    std::optional<QFuture<SymbolImages>> begun = take_pending_symbol_images(dir, pixel_size);
    if (!begun) {
        set_symbol_images(load_symbol_images(dir, pixel_size), pixel_size);
        return;
    }
    // Begun by main while the toolkit started. When it is not done yet, the window opens with
    // bare tiles rather than wait, and the symbols appear in the cells the moment they are.
    const auto take = [this, pixel_size](const QFuture<SymbolImages>& images) {
        symbol_images_pending_ = false;
        // A future without a result yields a default-constructed SymbolImages instead of calling
        // result() on nothing.
        set_symbol_images(images.resultCount() > 0 ? images.result() : SymbolImages{}, pixel_size);
    };
    if (begun->isFinished()) {
        take(*begun);
        return;
    }
    symbol_images_pending_ = true;
    auto* watcher = new QFutureWatcher<SymbolImages>(this);
    QObject::connect(watcher, &QFutureWatcherBase::finished, this, [watcher, take] {
        take(watcher->future());
        watcher->deleteLater();
    });
    watcher->setFuture(*begun);
}

// Each image becomes a pixmap whose device pixel ratio is pixel_size / SYMBOL_IMAGE_SIZE. If
// pixel_size is twice SYMBOL_IMAGE_SIZE, for example, the ratio is 2.0 and the pixmap is drawn at
// the logical size SYMBOL_IMAGE_SIZE with twice the pixels. A null image is replaced by the
// missing-image tile of the same size.
void PingPongSlotMachine::set_symbol_images(const SymbolImages& images, int pixel_size) {
    for (std::size_t i = 0; i < images.size(); ++i) {
        const QImage& img = images[i].isNull() ? missing_image_tile(pixel_size, pixel_size) : images[i];
        loaded_images_[i] = QPixmap::fromImage(img);
        loaded_images_[i].setDevicePixelRatio(static_cast<double>(pixel_size) / SYMBOL_IMAGE_SIZE);
    }
    // Cells drawn before the images came keep everything else they show.
    for (auto& row : reel_grid)
        for (SlotCellWidget* cell : row)
            if (cell != nullptr && cell->current_symbol()) cell->replace_image(image_for(*cell->current_symbol()));
}

// One of the eleven buttons of the top row and the control row.
struct PingPongSlotMachine::ButtonSpec {
    // Selects which row of buttons add_buttons puts this button into.
    ButtonRow row;
    // The member that receives the created button, so later code reaches it by name.
    GameButton* PingPongSlotMachine::*field;
    QString text;
    const QFont* font;
    Fg foreground;
    Bg background;
    int chars, lines;  // size in characters and lines of the font
    // Together with chars and lines, these texts fix the button's size to the widest text it will
    // ever show, so the row does not shift when the text changes.
    QStringList fits;  // further texts the size must hold
    // The padding on each side, passed to pack.
    int space_before, space_after;
    std::function<void()> command;
};

// Table order sets the left-to-right order within each row. Toggle buttons list every text they
// can take. The buy and spin buttons list their widest captions, built from the largest values the
// table assumes: a price or bet of 20'000, the lock count, MAX_BET and 20 free spins.
std::vector<PingPongSlotMachine::ButtonSpec> PingPongSlotMachine::button_table(const Fonts& f) {
    using Row = ButtonRow;
    const MachineSettings& settings = play_.state().settings;
    QStringList sounds, brights, modes, speeds;
    for (int i = 0; i < MachineSettings::SOUND_LEVELS; ++i) sounds << texts::sound_button(i);
    for (int i = 0; i < MachineSettings::THEME_COUNT; ++i) brights << texts::bright_button(i);
    for (int i = 0; i < MODE_COUNT; ++i) modes << texts::mode_button(i);
    for (int i = 0; i < MachineSettings::SPEED_STEPS; ++i) speeds << texts::speed_button(i);
    // The widest texts the large buttons take: the highest price and bet, the most free games.
    const QStringList buys{texts::buy_caption({BuyRole::offer, 20'000, true}), texts::buy_caption({BuyRole::need, 20'000, false}),
                           texts::buy_caption({BuyRole::locked, BUY_BONUS_LOCK_SPINS, false})};
    // The three spin captions cover the largest bet, the skip state and the free-spin count, so
    // the button never has to grow.
    const QStringList spins{texts::spin_caption({SpinRole::spin, MAX_BET, std::nullopt, true}),
                            texts::spin_caption({SpinRole::skip, 0, std::nullopt, true}),
                            texts::spin_caption({SpinRole::free_spin, 20, std::nullopt, true})};
    return {
        {Row::top_left, &PingPongSlotMachine::btn_sound, texts::sound_button(settings.sound()), &f.top_row, Fg{style::WHITE},
         Bg{style::PLAIN_BUTTON}, 6, 1, sounds, 2, 2, [this] { play_.toggle_sound(); }},
        {Row::top_left, &PingPongSlotMachine::btn_bright, texts::bright_button(settings.theme()), &f.top_row, Fg{style::WHITE},
         Bg{style::PLAIN_BUTTON}, 10, 1, brights, 2, 2, [this] { play_.toggle_brightness(); }},
        {Row::top_left, &PingPongSlotMachine::btn_volatility, texts::mode_button(settings.mode()), &f.top_row, Fg{style::GOLD},
         Bg{style::MODE_BUTTON}, 13, 1, modes, 2, 2, [this] { play_.toggle_volatility(); }},
        {Row::top_left, &PingPongSlotMachine::btn_speed, texts::speed_button(settings.speed()), &f.top_row, Fg{style::WHITE},
         Bg{style::SPEED_BUTTON}, 8, 1, speeds, 2, 2, [this] { play_.toggle_speed(); }},
        {Row::top_right, &PingPongSlotMachine::btn_simulate, texts::simulate_button(), &f.top_row, Fg{style::WHITE},
         Bg{style::SIMULATE_BUTTON}, 11, 1, {}, 3, 3, [this] { open_simulation_dialog(); }},
        {Row::top_right, &PingPongSlotMachine::btn_reset_current, texts::reset_button(), &f.top_row, Fg{style::WHITE},
         Bg{style::RESET_BUTTON}, 7, 1, {}, 2, 2, [this] { play_.reset_current_combo_stats(); }},
        {Row::top_right, &PingPongSlotMachine::btn_reset_all, texts::reset_all_button(), &f.top_row, Fg{style::WHITE},
         Bg{style::RESET_ALL_BUTTON}, 11, 1, {}, 2, 2, [this] { play_.reset_all_stats(); }},
        {Row::controls, &PingPongSlotMachine::btn_paytable, texts::paytable_button(), &f.controls, Fg{style::WHITE},
         Bg{style::PLAIN_BUTTON}, 13, 2, {}, 4, 4, [this] { open_paytable(); }},
        {Row::controls, &PingPongSlotMachine::btn_topup, texts::topup_button(), &f.controls, Fg{style::BLACK},
         Bg{style::TOOLKIT_BUTTON}, 11, 2, {}, 4, 4, [this] { play_.top_up_credits(); }},
        {Row::controls, &PingPongSlotMachine::btn_buy_bonus, texts::buy_bonus_button(), &f.controls,
         Fg{style::BUY_BONUS_CREATED_TEXT}, Bg{style::BUY_BONUS_CREATED}, 18, 2, buys, 4, 4,
         [this] { play_.buy_bonus_feature(); }},
        {Row::controls, &PingPongSlotMachine::btn_spin, texts::spin_caption({SpinRole::spin, START_BET, std::nullopt, true}),
         &f.controls, Fg{style::BLACK}, Bg{style::START_GREEN}, 18, 2, spins, 6, 6,
         [this] { play_.on_spin_button_clicked(); }},
    };
}

// Only the entries for the requested row are built, in table order. Every connection uses the
// button as its context, so it ends when the button is destroyed.
void PingPongSlotMachine::add_buttons(const std::vector<ButtonSpec>& table, ButtonRow row, QWidget* parent,
                                      QHBoxLayout* layout) {
    for (const ButtonSpec& button : table) {
        if (button.row != row) continue;
        auto* b = new GameButton(button.text, parent);
        b->setFont(*button.font);
        b->set_colors(button.foreground, button.background);
        if (button.field == &PingPongSlotMachine::btn_spin) b->set_pressed_background(hex_color(style::START_GREEN_PRESSED));
        b->set_size_in_chars(button.chars, button.lines, button.fits);
        // Bought only once the lock and the balance allow; the first refresh decides.
        if (button.field == &PingPongSlotMachine::btn_buy_bonus) b->setEnabled(false);
        pack(layout, b, button.space_before, button.space_after);
        QObject::connect(b, &QPushButton::clicked, b, button.command);
        this->*button.field = b;
    }
}

// The order of the build calls is the top-to-bottom order of the window. The naming and the press
// hook come last because they need every widget to exist.
void PingPongSlotMachine::setup_ui() {
    const Fonts fonts{.top_row = game_font("Segoe UI", 8, true),
                      .box_title = game_font("Segoe UI", 7, true),
                      .controls = game_font("Segoe UI", 10, true),
                      .rtp_arrows = game_font("Arial", 7, true)};
    const Theme& theme = theme_for(play_.state().settings.theme());
    const std::vector<ButtonSpec> buttons = button_table(fonts);

    main_container = new QFrame(this);
    set_border(main_container, Relief::ridge, 5);
    setCentralWidget(main_container);
    auto* main_col = new QVBoxLayout(main_container);
    main_col->setContentsMargins(0, 0, 0, 0);
    main_col->setSpacing(0);

    build_top_row(main_col, fonts, theme, buttons);
    build_text_lines(main_col, fonts, theme);
    build_reels(main_col, theme);
    build_dashboard(main_col, fonts, theme);
    build_controls(main_col, theme, buttons);
    name_widgets();
    name_controls();
    install_press_hook();
}

// The top row runs, from left to right: the left buttons, the RTP group, the right buttons, a
// stretch, and the header. The stretch pushes the header to the right end.
void PingPongSlotMachine::build_top_row(QVBoxLayout* main_col, const Fonts& f, const Theme& theme,
                                        const std::vector<ButtonSpec>& buttons) {
    top_bar = new QFrame(main_container);
    set_background(top_bar, hex_color(style::TOOLKIT_DEFAULT_BG));
    auto* top_row = new QHBoxLayout(top_bar);
    top_row->setContentsMargins(0, 0, 0, 0);
    top_row->setSpacing(0);
    {
        // The wrapper adds 8 px on each side of the bar and sits 5 px below the window's border.
        auto* wrap = new QHBoxLayout;
        wrap->setContentsMargins(8, 0, 8, 0);
        wrap->addWidget(top_bar);
        main_col->addSpacing(5);
        main_col->addLayout(wrap);
    }

    add_buttons(buttons, ButtonRow::top_left, top_bar, top_row);

    rtp_frame = new QFrame(top_bar);
    set_border(rtp_frame, Relief::ridge, 1);
    set_background(rtp_frame, hex_color(style::RTP_GROUP));
    {
        auto* rtp_row = new QHBoxLayout(rtp_frame);
        rtp_row->setContentsMargins(0, 0, 0, 0);
        rtp_row->setSpacing(0);
        btn_rtp_dec = make_button(rtp_frame, QStringLiteral("◀"), f.rtp_arrows, Fg{style::GOLD}, Bg{style::RTP_GROUP});
        btn_rtp_dec->set_relief_width(0);
        btn_rtp_dec->set_size_in_chars(0, 1);
        QObject::connect(btn_rtp_dec, &QPushButton::clicked, btn_rtp_dec, [this] { play_.decrease_rtp(); });
        lbl_rtp_display = new QLabel(texts::rtp_display(play_.state().settings.rtp_index()), rtp_frame);
        lbl_rtp_display->setFont(f.top_row);
        lbl_rtp_display->setAlignment(Qt::AlignCenter);
        set_background(lbl_rtp_display, hex_color(style::RTP_GROUP));
        set_text_color(lbl_rtp_display, hex_color(style::GOLD));
        {
            // Wide enough for every target RTP, so the row never shifts.
            const QFontMetrics fm(f.top_row);
            // The label's width is the widest of all RTP option texts plus 2 px. If the options
            // measure 40, 46 and 52 px, for example, the width is fixed at 54.
            int w = 0;
            for (int i = 0; i < static_cast<int>(RTP_OPTIONS.size()); ++i)
                w = std::max(w, fm.horizontalAdvance(texts::rtp_display(i)));
            lbl_rtp_display->setFixedWidth(w + 2);
        }
        btn_rtp_inc = make_button(rtp_frame, QStringLiteral("▶"), f.rtp_arrows, Fg{style::GOLD}, Bg{style::RTP_GROUP});
        btn_rtp_inc->set_relief_width(0);
        btn_rtp_inc->set_size_in_chars(0, 1);
        QObject::connect(btn_rtp_inc, &QPushButton::clicked, btn_rtp_inc, [this] { play_.increase_rtp(); });
        pack(rtp_row, btn_rtp_dec, 1, 1);
        pack(rtp_row, lbl_rtp_display, 2, 2);
        rtp_row->addStretch(1);
        pack(rtp_row, btn_rtp_inc, 1, 1);
    }
    pack(top_row, rtp_frame, 3, 3);

    add_buttons(buttons, ButtonRow::top_right, top_bar, top_row);

    top_row->addStretch(1);
    lbl_header = new EmojiLabel(texts::header(), top_bar);
    lbl_header->setFont(game_font("Impact", 16));
    lbl_header->setAlignment(Qt::AlignCenter);
    lbl_header->setContentsMargins(1, 1, 1, 1);
    set_background(lbl_header, hex_color(theme.bg_main));
    set_text_color(lbl_header, hex_color(style::GOLD));
    pack(top_row, lbl_header, 6, 6);
}

void PingPongSlotMachine::build_text_lines(QVBoxLayout* main_col, const Fonts& f, const Theme& theme) {
    // This line stays empty until show_subtitle writes the audit line.
    lbl_sub = new FitLabel(QString(), main_container);
    lbl_sub->set_base_font(f.top_row);
    lbl_sub->setAlignment(Qt::AlignCenter);
    lbl_sub->setContentsMargins(1, 1, 1, 1);
    set_background(lbl_sub, hex_color(theme.bg_main));
    set_text_color(lbl_sub, hex_color(style::TITLE_GREEN));
    stack(main_col, lbl_sub, 0, 2);

    lbl_status = new FitLabel(texts::welcome(), main_container);
    a11y::mark_status_line(lbl_status);
    lbl_status->set_base_font(f.controls);
    lbl_status->set_shrink_to_fit(true);
    lbl_status->setAlignment(Qt::AlignCenter);
    set_border(lbl_status, Relief::groove, 2);
    lbl_status->setContentsMargins(2, 1, 2, 1);
    set_background(lbl_status, hex_color(style::STATUS_LINE));
    set_text_color(lbl_status, hex_color(style::WHITE));
    {
        // 72 characters wide, one line high, whatever the text: a long message shrinks its font.
        const int frame = 2 * lbl_status->frameWidth();
        // The width is 72 character widths, plus both frame sides, plus 4. With a character width
        // of 8 px and a frame width of 2, that gives 576 + 4 + 4 = 584 px.
        lbl_status->setFixedSize(72 * char_width_px(f.controls) + frame + 4, line_height_px(f.controls) + frame + 2);
    }
    stack(main_col, lbl_status, 2, 2);
}

// The grid holds ROWS by COLS cells, and reel_grid[r][c] is the cell at grid row r and column c.
// The frame's fixed size policy keeps the reels from stretching with the window.
void PingPongSlotMachine::build_reels(QVBoxLayout* main_col, const Theme& theme) {
    grid_frame = new QFrame(main_container);
    a11y::mark_reel_table(grid_frame, spoken_controls_.reels);
    set_border(grid_frame, Relief::sunken, 4);
    set_background(grid_frame, hex_color(style::GRID_FRAME));
    auto* g = new QGridLayout(grid_frame);
    g->setContentsMargins(2, 2, 2, 2);
    g->setSpacing(4);
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            auto* cell = new SlotCellWidget(grid_frame, SlotCellWidget::DEFAULT_SIZE);
            cell->set_theme(theme);
            g->addWidget(cell, r, c);
            reel_grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = cell;
        }
    grid_frame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    stack(main_col, grid_frame, 3, 3);
}

// Five boxes sit in one row, in columns 0 to 4, in the same order as titles and stat_boxes. That
// index is what names each box and what apply_theme walks.
void PingPongSlotMachine::build_dashboard(QVBoxLayout* main_col, const Fonts& f, const Theme& theme) {
    dash_frame = new QFrame(main_container);
    set_border(dash_frame, Relief::flat, 0);
    set_background(dash_frame, hex_color(theme.dash_bg));
    auto* dash = new QGridLayout(dash_frame);
    dash->setContentsMargins(3, 0, 3, 0);
    dash->setHorizontalSpacing(6);
    dash->setVerticalSpacing(0);
    stack(main_col, dash_frame, 3, 2);

    const std::array<QString, 5> titles = texts::stat_box_titles();
    // Builds a 110 by 44 box with a title and a value label that shrinks its font to fit. The
    // lambda captures f by reference, so it may be used only while this call runs.
    auto create_stat_box = [&](QWidget* parent, const QString& title, const char* text_color) {
        auto* box = new QFrame(parent);
        set_border(box, Relief::sunken, 2);
        box->setFixedSize(110, 44);
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto* t = new QLabel(title, box);
        t->setFont(f.box_title);
        t->setAlignment(Qt::AlignCenter);
        col->addSpacing(2);
        col->addWidget(t, 0, Qt::AlignHCenter);
        auto* v = new FitLabel(texts::plain(0), box);
        v->set_base_font(game_font("Arial Black", 11));
        v->set_shrink_to_fit(true);
        v->setAlignment(Qt::AlignCenter);
        set_text_color(v, hex_color(text_color));
        col->addWidget(v, 1);
        return StatBox{box, t, v};
    };

    {
        StatBox b = create_stat_box(dash_frame, titles[0], style::CREDITS_TEXT);
        lbl_credits_val = b.value;
        dash->addWidget(b.box, 0, 0);
        stat_boxes.push_back(b);
    }
    {
        // The bet box is built by hand. It is wider, at 140 px, and places the minus button, the
        // value and the plus button in an inner frame. Its StatBox entry records lbl_bet_val as
        // its value.
        auto* box_b = new QFrame(dash_frame);
        set_border(box_b, Relief::sunken, 2);
        box_b->setFixedSize(140, 44);
        auto* col = new QVBoxLayout(box_b);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto* t_b = new QLabel(titles[1], box_b);
        t_b->setFont(f.box_title);
        t_b->setAlignment(Qt::AlignCenter);
        col->addSpacing(1);
        col->addWidget(t_b, 0, Qt::AlignHCenter);
        b_inner_frame = new QFrame(box_b);
        col->addWidget(b_inner_frame, 1);
        auto* row = new QHBoxLayout(b_inner_frame);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        const QFont bet_btn_font = game_font("Arial Black", 9);
        btn_bet_dec = make_button(b_inner_frame, QStringLiteral("-"), bet_btn_font, Fg{style::WHITE}, Bg{style::BET_BUTTON});
        btn_bet_dec->set_padding(2, 0);
        btn_bet_dec->set_size_in_chars(2, 1);
        QObject::connect(btn_bet_dec, &QPushButton::clicked, btn_bet_dec, [this] { play_.decrease_bet(); });
        lbl_bet_val = new FitLabel(texts::bet_value(START_BET), b_inner_frame);
        lbl_bet_val->set_base_font(game_font("Arial Black", 10));
        lbl_bet_val->set_shrink_to_fit(true);
        lbl_bet_val->setAlignment(Qt::AlignCenter);
        set_text_color(lbl_bet_val, hex_color(style::WHITE));
        btn_bet_inc = make_button(b_inner_frame, QStringLiteral("+"), bet_btn_font, Fg{style::WHITE}, Bg{style::BET_BUTTON});
        btn_bet_inc->set_padding(2, 0);
        btn_bet_inc->set_size_in_chars(2, 1);
        QObject::connect(btn_bet_inc, &QPushButton::clicked, btn_bet_inc, [this] { play_.increase_bet(); });
        pack(row, btn_bet_dec, 2, 2);
        row->addWidget(lbl_bet_val, 1);
        pack(row, btn_bet_inc, 2, 2);
        dash->addWidget(box_b, 0, 1);
        stat_boxes.push_back(StatBox{box_b, t_b, lbl_bet_val});
    }
    {
        StatBox b = create_stat_box(dash_frame, titles[2], style::GOLD);
        lbl_win_val = b.value;
        dash->addWidget(b.box, 0, 2);
        stat_boxes.push_back(b);
    }
    {
        StatBox b = create_stat_box(dash_frame, titles[3], style::BONUS_BANK_TEXT);
        lbl_bonus_val = b.value;
        dash->addWidget(b.box, 0, 3);
        stat_boxes.push_back(b);
    }
    {
        StatBox b = create_stat_box(dash_frame, titles[4], style::GAME_STATE_TEXT);
        lbl_mode_val = b.value;
        dash->addWidget(b.box, 0, 4);
        stat_boxes.push_back(b);
    }
}

// The control row is built only from the table entries tagged for it, with 4 px above and 10 px
// below.
void PingPongSlotMachine::build_controls(QVBoxLayout* main_col, const Theme& theme,
                                         const std::vector<ButtonSpec>& buttons) {
    ctrls = new QFrame(main_container);
    set_border(ctrls, Relief::flat, 0);
    set_background(ctrls, hex_color(theme.bg_main));
    auto* ctrl_row = new QHBoxLayout(ctrls);
    ctrl_row->setContentsMargins(0, 0, 0, 0);
    ctrl_row->setSpacing(0);
    stack(main_col, ctrls, 4, 10);
    add_buttons(buttons, ButtonRow::controls, ctrls, ctrl_row);
}

// Each widget's object name is its field name. Cells are named "cell_{row}_{column}" and stat
// boxes "stat_box_{index}", with their titles named "stat_title_{index}".
void PingPongSlotMachine::name_widgets() {
    name_by_field({
        {main_container, "main_container"}, {top_bar, "top_bar"}, {btn_sound, "btn_sound"},
        {btn_bright, "btn_bright"}, {btn_volatility, "btn_volatility"}, {btn_speed, "btn_speed"},
        {rtp_frame, "rtp_frame"}, {btn_rtp_dec, "btn_rtp_dec"}, {lbl_rtp_display, "lbl_rtp_display"},
        {btn_rtp_inc, "btn_rtp_inc"}, {btn_simulate, "btn_simulate"}, {btn_reset_current, "btn_reset_current"},
        {btn_reset_all, "btn_reset_all"}, {lbl_header, "lbl_header"}, {lbl_sub, "lbl_sub"},
        {lbl_status, "lbl_status"}, {grid_frame, "grid_frame"}, {dash_frame, "dash_frame"},
        {lbl_credits_val, "lbl_credits_val"}, {btn_bet_dec, "btn_bet_dec"}, {lbl_bet_val, "lbl_bet_val"},
        {btn_bet_inc, "btn_bet_inc"}, {b_inner_frame, "b_inner_frame"}, {lbl_win_val, "lbl_win_val"},
        {lbl_bonus_val, "lbl_bonus_val"}, {lbl_mode_val, "lbl_mode_val"}, {ctrls, "ctrls"},
        {btn_paytable, "btn_paytable"}, {btn_topup, "btn_topup"}, {btn_buy_bonus, "btn_buy_bonus"},
        {btn_spin, "btn_spin"},
    });
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c)
            reel_grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]->setObjectName(
                QStringLiteral("cell_%1_%2").arg(r).arg(c));
    for (std::size_t i = 0; i < stat_boxes.size(); ++i) {
        stat_boxes[i].box->setObjectName(QStringLiteral("stat_box_%1").arg(i));
        stat_boxes[i].title->setObjectName(QStringLiteral("stat_title_%1").arg(i));
    }
}

// create() forces a platform window to exist even before the first show. The call does nothing if
// that window is already hooked, and it moves the filter when the handle has changed.
void PingPongSlotMachine::install_press_hook() {
    // The hook sits on the platform window that holds every widget of the main window, so it
    // sees each primary press once, before any widget (enabled or not) handles it; presses in
    // other windows and in message boxes never reach it.
    if (windowHandle() == nullptr) create();
    QWindow* w = windowHandle();
    if (w == hooked_window_) return;
    if (hooked_window_) hooked_window_->removeEventFilter(this);
    hooked_window_ = w;
    if (w) w->installEventFilter(this);
}

// The base class handles the event first. The hook is then placed again because showing the window
// or changing its native id can give it a new platform window.
bool PingPongSlotMachine::event(QEvent* e) {
    const bool handled = QMainWindow::event(e);
    if (e->type() == QEvent::WinIdChange || e->type() == QEvent::Show) install_press_hook();
    return handled;
}

// A left press anywhere in the main window counts as a background click, whatever widget lies
// under it. Other mouse events and other buttons pass on.
bool PingPongSlotMachine::eventFilter(QObject* watched, QEvent* e) {
    if (watched == hooked_window_) {
        if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            ++presses_seen_;
            play_.handle_background_click();
        }
        // Taken here, before the focused widget, so that each key does one thing, the game's.
        if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) &&
            handle_key(*static_cast<QKeyEvent*>(e)))
            return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

// Returns true for every key mapped to an action, on both press and release. That way the focused
// widget never sees a game key, not even its release.
bool PingPongSlotMachine::handle_key(const QKeyEvent& k) {
    QAction* action = actions_->for_key(k.key(), k.modifiers());
    if (action == nullptr) return false;
    // Held down, a key repeats only the actions that move the mark; its release is taken too.
    if (k.type() == QEvent::KeyPress && (!k.isAutoRepeat() || action->autoRepeat())) actions_->run_key(action);
    return true;
}

// The background click is always sent, even to a disabled button, so a press still skips a
// roll-up. The click itself happens only when the button is enabled.
void PingPongSlotMachine::press_control(GameButton* button) {
    play_.handle_background_click();
    if (button->isEnabled()) button->click();
}

void PingPongSlotMachine::press_spin_key() { press_control(btn_spin); }

// The main key presses, in this order of preference: the game button holding the keyboard mark, if
// it belongs to this window; the bonus panel's button; or SPIN. A marked button in another window
// therefore never fires from here.
void PingPongSlotMachine::press_main_key() {
    if (auto* marked = dynamic_cast<GameButton*>(keyboard_focus_widget()); marked != nullptr && marked->window() == this) {
        press_control(marked);
    } else if (bonus_panel) {
        // Space is SPIN; at a panel it means the panel's button.
        press_control(bonus_panel->button());
    } else {
        press_control(btn_spin);
    }
}

// The menu reflects the play state at the moment it opens. The history entry depends only on
// whether the platform has a history.
QMenu* PingPongSlotMachine::make_game_menu() {
    const Screen screen = play_.screen();
    GameActions::Open open;
    open.history = platform_.history != nullptr;
    open.autoplay = screen.autoplay_open;
    open.spin = screen.spin_open;
    open.bet_up = screen.bet_up_open;
    open.bet_down = screen.bet_down_open;
    return actions_->build_menu(this, open);
}

// Any menu already open is closed first. Each menu deletes itself when closed.
void PingPongSlotMachine::contextMenuEvent(QContextMenuEvent* event) {
    if (game_menu_) game_menu_->close();
    QMenu* menu = make_game_menu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    game_menu_ = menu;
    menu->popup(event->globalPos());
    event->accept();
}

// Without a history there is nothing to show. A window that is already open is brought forward
// instead of opening a second one.
void PingPongSlotMachine::open_history() {
    const auto& history = platform_.history;
    if (!history) return;
    if (history_window_) {
        history_window_->raise();
        history_window_->activateWindow();
        return;
    }
    history_window_ = open_history_window(this, history, theme_for(play_.state().settings.theme()));
}

void PingPongSlotMachine::open_keys() {
    if (keys_window_) {
        keys_window_->raise();
        keys_window_->activateWindow();
        return;
    }
    // Like the history window, only one keys window is opened at a time.
    keys_window_ = open_keys_window(this, actions_->key_rows());
}

// The open state is checked before the dialog and again after it. The dialog runs timers, and a
// spin or a panel that appears while it is open would make starting autoplay wrong. The accepted
// choice becomes the dialog's starting values next time.
void PingPongSlotMachine::open_autoplay() {
    if (!play_.screen().autoplay_open || !ask_autoplay_) return;
    const auto chosen = ask_autoplay_(this, last_autoplay_);
    // The dialog lets timers run: start only if the machine is still idle.
    if (!chosen || !play_.screen().autoplay_open) return;
    last_autoplay_ = *chosen;
    play_.start_autoplay(*chosen);
}

// Marking the hint as shown stops arm_extras_hint from scheduling it again after the close. The
// pending job is cancelled as well.
void PingPongSlotMachine::closeEvent(QCloseEvent* event) {
    play_.close_machine();
    // Nothing of the window runs after its close either.
    extras_hint_shown_ = true;
    if (extras_hint_job_) platform_.scheduler->cancel(*extras_hint_job_);
    extras_hint_job_.reset();
    QMainWindow::closeEvent(event);
}

// Any earlier panel is destroyed first, so only one exists. A trigger panel's button starts the
// bonus, and any other kind collects.
void PingPongSlotMachine::show_bonus_panel(const BonusPanel& panel) {
    destroy_bonus_panel();
    const bool trigger = panel.kind == BonusPanel::Kind::trigger;
    const texts::PanelTexts words = texts::panel(panel);
    bonus_panel = new BonusPanelWidget(panel.kind, words, main_container, [this, trigger] {
        if (trigger) play_.on_press_start();
        else play_.on_collect();
    });
    bonus_panel->setObjectName(QStringLiteral("bonus_panel"));
    GameButton* button = bonus_panel->button();
    button->setObjectName(QLatin1String(trigger ? "btn_start" : "btn_collect"));
    // Read as the panel says it, the button in words.
    QStringList lines;
    // Empty lines are dropped so that the spoken description has no blank lines.
    for (const QString& l : words.lines)
        if (!l.isEmpty()) lines << l;
    a11y::set_texts(bonus_panel, words.spoken_name, lines.join(QLatin1Char('\n')));
    a11y::set_texts(button, words.spoken_button);
    // In reading order it sits over the reels: after the top row, before the bet.
    QWidget::setTabOrder(btn_reset_all, button);
    QWidget::setTabOrder(button, btn_bet_dec);
    // A keyboard player finds the panel's button marked.
    if (keyboard_in_use()) button->setFocus(Qt::OtherFocusReason);
    if (tap_) tap_->show_bonus_panel(panel);
}

// tap_ is told even when there is no panel here. The focus check happens before hide(), because
// hiding the panel moves the focus away from it.
void PingPongSlotMachine::destroy_bonus_panel() {
    if (tap_) tap_->destroy_bonus_panel();
    if (!bonus_panel) return;
    const bool had_focus = bonus_panel->isAncestorOf(focusWidget());
    // Its own button may be running this: hide now, delete once back in the event loop. Its name
    // goes at once, so that only a panel being shown is found by it.
    bonus_panel->setObjectName(QString());
    bonus_panel->hide();
    bonus_panel->deleteLater();
    bonus_panel = nullptr;
    // The keyboard goes on at SPIN (as soon as it can be pressed).
    if (had_focus) btn_spin->take_focus();
}

void PingPongSlotMachine::open_simulation_dialog() { open_simulator_window(this, platform_); }

// The figures are a snapshot taken when the button is pressed: the stored figures, the current
// combo, the bet and the spins without a bonus. The window does not follow later changes.
// platform_.store is dereferenced without a check, and with_toolkit_defaults supplies no default
// for it.
void PingPongSlotMachine::open_paytable() {
    const PlayState& s = play_.state();
    open_paytable_window(this, take_paytable_figures(*platform_.store, s.settings.combo(), s.bet_amount, s.spins_without_bonus),
                         platform_.browser);
}

void PingPongSlotMachine::set_top_row(const MachineSettings& settings) {
    const TopRowTexts t = top_row_texts(settings);
    btn_sound->setText(t.sound);
    btn_bright->setText(t.bright);
    btn_volatility->setText(t.mode);
    btn_speed->setText(t.speed);
    lbl_rtp_display->setText(t.rtp);
}

// This is for settings changes alone. show_dashboard sets the same texts, and its speaking
// includes the top row through speak_dashboard.
void PingPongSlotMachine::show_top_row(const MachineSettings& settings) {
    set_top_row(settings);
    speak_top_row(texts::spoken_top_row(settings));
    if (tap_) tap_->show_top_row(settings);
}

// Applies every look that dashboard_look derived, then sets autoplay_running_, which is the flag
// the AutoplayStopper reads. Between refreshes the stopper therefore acts on the state of the last
// dashboard.
void PingPongSlotMachine::show_dashboard(const Dashboard& d) {
    const DashboardLook v = dashboard_look(d);
    set_top_row(d.top_row);
    lbl_credits_val->set_text(v.credits_text);
    lbl_bet_val->set_text(v.bet_text);
    lbl_win_val->set_text(v.win_text);
    lbl_bonus_val->set_text(v.bonus_text);
    lbl_mode_val->set_text(v.mode_look.text);
    set_text_color(lbl_mode_val, hex_color(v.mode_look.foreground));
    btn_buy_bonus->setText(v.buy_bonus_look.text);
    btn_buy_bonus->set_colors(Fg{v.buy_bonus_look.foreground}, Bg{v.buy_bonus_look.background});
    btn_buy_bonus->setEnabled(v.buy_bonus_enabled);
    btn_spin->setText(v.spin_text);
    btn_spin->set_background(hex_color(v.spin_background));
    btn_spin->setEnabled(v.spin_enabled);
    btn_bet_dec->setEnabled(v.bet_dec_enabled);
    btn_bet_inc->setEnabled(v.bet_inc_enabled);
    btn_topup->setEnabled(v.topup_enabled);
    btn_topup->set_colors(Fg{v.topup_foreground}, Bg{v.topup_background});
    speak_dashboard(d);
    autoplay_running_ = d.spin.autoplay_left.has_value();
    if (tap_) tap_->show_dashboard(d);
}

// Names that never change are set once here. speak_dashboard and speak_top_row later add the
// changing values.
void PingPongSlotMachine::name_controls() {
    const texts::SpokenControls& c = spoken_controls_;
    a11y::set_texts(lbl_header, c.header);
    a11y::set_texts(btn_rtp_dec, c.rtp_down);
    a11y::set_texts(btn_rtp_inc, c.rtp_up);
    a11y::set_texts(btn_simulate, c.simulate, c.simulate_what);
    a11y::set_texts(btn_reset_current, c.reset, c.reset_what);
    a11y::set_texts(btn_reset_all, c.reset_all, c.reset_all_what);
    a11y::set_texts(btn_bet_dec, c.bet_down);
    a11y::set_texts(btn_bet_inc, c.bet_up);
    a11y::set_texts(btn_paytable, c.paytable, c.paytable_what);
    a11y::set_texts(btn_topup, c.topup, c.topup_what);
    for (const StatBox& b : stat_boxes) b.title->setAccessibleDescription(c.box_title);
}

void PingPongSlotMachine::speak_dashboard(const Dashboard& d) {
    const texts::SpokenDashboard s = texts::spoken_dashboard(d);
    a11y::set_texts(lbl_credits_val, s.credits);
    a11y::set_texts(lbl_bet_val, s.bet);
    a11y::set_texts(lbl_win_val, s.win);
    a11y::set_texts(lbl_bonus_val, s.bonus);
    a11y::set_texts(lbl_mode_val, s.game_state);
    a11y::set_texts(btn_spin, s.spin);
    a11y::set_texts(btn_buy_bonus, s.buy_bonus);
    // The bet buttons keep their names and take the current bet as their description.
    a11y::set_texts(btn_bet_dec, btn_bet_dec->accessibleName(), s.bet);
    a11y::set_texts(btn_bet_inc, btn_bet_inc->accessibleName(), s.bet);
    speak_top_row(s);
}

void PingPongSlotMachine::speak_top_row(const texts::SpokenDashboard& s) {
    const texts::SpokenControls& c = spoken_controls_;
    a11y::set_texts(btn_sound, s.sound, c.sound_what);
    a11y::set_texts(btn_bright, s.bright, c.bright_what);
    a11y::set_texts(btn_volatility, s.mode, c.mode_what);
    a11y::set_texts(btn_speed, s.speed, c.speed_what);
    a11y::set_texts(lbl_rtp_display, s.rtp);
    // Like the bet buttons, the RTP arrows keep their names and describe the current RTP.
    a11y::set_texts(btn_rtp_dec, btn_rtp_dec->accessibleName(), s.rtp);
    a11y::set_texts(btn_rtp_inc, btn_rtp_inc->accessibleName(), s.rtp);
}

void PingPongSlotMachine::show_subtitle(const AuditLine& audit) {
    lbl_sub->set_text(texts::audit_line(audit));
    if (tap_) tap_->show_subtitle(audit);
}

void PingPongSlotMachine::set_status(const StatusMessage& message) {
    show_status_text(texts::status(message));
    if (tap_) tap_->set_status(message);
}

// The text is captured before it changes, and the reels are announced before the new line, so that
// a screen reader hears the grid first. The hint delay restarts with each text.
void PingPongSlotMachine::show_status_text(const QString& text) {
    const QString before = lbl_status->text();
    // A screen reader hears the reels first (the cells that changed since it last heard them),
    // then the line; a repeated line after a new grid is a new outcome and is said again.
    const bool new_grid = a11y::announce_cells(grid_frame);
    lbl_status->set_text(text);
    a11y::announce_status(lbl_status, before, new_grid);
    arm_extras_hint();
}

void PingPongSlotMachine::on_stats_written(const StatsWrite& write) {
    if (tap_) tap_->on_stats_written(write);
}

void PingPongSlotMachine::on_game_recorded(const GameRecord& game) {
    // Only a history window that is actually a HistoryWindow is told to follow the new game.
    if (auto* h = dynamic_cast<HistoryWindow*>(history_window_.data())) h->follow_new_game();
    if (tap_) tap_->on_game_recorded(game);
}

void PingPongSlotMachine::render_cell(int row, int col, Symbol sym, int multiplier, bool highlight) {
    // Coordinates outside the grid are ignored, and tap_ is not told about them either.
    if (row < 0 || row >= ROWS || col < 0 || col >= COLS) return;
    reel_grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]->render(sym, image_for(sym), multiplier,
                                                                                    highlight);
    if (tap_) tap_->render_cell(row, col, sym, multiplier, highlight);
}

// Recolours the backgrounds, the stat boxes and each cell. Cells that show a symbol are drawn
// again with their multiplier but with highlight false, so any win highlight is lost on a theme
// change.
void PingPongSlotMachine::apply_theme(int theme) {
    const Theme& t = theme_for(theme);
    const QColor bg_main = hex_color(t.bg_main);
    const QColor dash_bg = hex_color(t.dash_bg);
    set_background(this, bg_main);
    set_background(main_container, bg_main);
    set_background(lbl_header, bg_main);
    set_background(lbl_sub, bg_main);
    set_background(dash_frame, dash_bg);
    set_background(ctrls, bg_main);
    for (const StatBox& b : stat_boxes) {
        set_background(b.box, dash_bg);
        set_background(b.title, dash_bg);
        set_text_color(b.title, hex_color(t.lbl_title));
        set_background(b.value, dash_bg);
    }
    set_background(b_inner_frame, dash_bg);
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            SlotCellWidget* cell = reel_grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            cell->set_theme(t);
            if (cell->current_symbol())
                cell->render(*cell->current_symbol(), image_for(*cell->current_symbol()), cell->multiplier(), false);
        }
    if (tap_) tap_->apply_theme(theme);
}

}  // namespace slot
