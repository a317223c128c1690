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
#include "ui/fonts.h"
#include "ui/game_menu.h"
#include "ui/history_window.h"
#include "ui/image_loader.h"
#include "ui/keys_window.h"
#include "ui/paytable_window.h"
#include "ui/qt_platform.h"
#include "ui/simulator_window.h"
#include "ui/themes.h"

namespace slot {

namespace {

using kit::make_button;
using kit::qs;
using style::pack;
using style::stack;

Platform with_toolkit_defaults(Platform p, QWidget* window) {
    if (!p.scheduler) p.scheduler = std::make_shared<QtScheduler>(window);
    if (!p.dialogs) p.dialogs = std::make_shared<QtDialogs>(window);
    if (!p.clipboard) p.clipboard = std::make_shared<QtClipboard>();
    if (!p.browser) p.browser = std::make_shared<QtBrowser>();
    return p;
}

QStringList texts_of(std::initializer_list<std::string> list) {
    QStringList out;
    for (const auto& s : list) out << qs(s);
    return out;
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
    explicit AutoplayStopper(PingPongSlotMachine& m) : m_(m) { qApp->installEventFilter(this); }
    ~AutoplayStopper() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!m_.play_.autoplay().running()) return false;
        switch (e->type()) {
            case QEvent::ShortcutOverride:
                e->accept();
                return true;
            case QEvent::KeyPress:
                if (!o->isWindowType()) return false;
                if (static_cast<QKeyEvent*>(e)->isAutoRepeat()) return true;
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                if (!o->isWindowType()) return false;
                break;
            default: return false;
        }
        if (o == m_.hooked_window_) ++m_.presses_seen_;
        m_.play_.stop_autoplay_by_player();
        return true;
    }

private:
    PingPongSlotMachine& m_;
};

PingPongSlotMachine::PingPongSlotMachine(Platform platform, PlayView* tap)
    : QMainWindow(nullptr), tap_(tap), play_(*this, with_toolkit_defaults(std::move(platform), this)) {
    setWindowTitle(qs(WINDOW_TITLE));
    // Not resizable: the window always takes the natural size of its content.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    install_keyboard_focus();
    a11y::install();
    load_images();
    setup_ui();
    apply_theme(play_.state().settings.theme());
    ask_autoplay_ = ask_autoplay_settings;
    autoplay_stopper_ = std::make_unique<AutoplayStopper>(*this);
    // No control has the focus at first (the toolkit would give it to the first one), so the
    // first Tab marks the first control.
    main_container->setFocus(Qt::OtherFocusReason);
    play_.start();
    // The first grid (or the one a resumed game shows) is what the reel table reads from the start.
    a11y::announce_cells(grid_frame);
    arm_extras_hint();
}

PingPongSlotMachine::~PingPongSlotMachine() {
    autoplay_stopper_.reset();
    if (hooked_window_) hooked_window_->removeEventFilter(this);
}

void PingPongSlotMachine::arm_extras_hint() {
    if (extras_hint_shown_) return;
    play_.cancel_timer(extras_hint_job_);
    extras_hint_job_ = play_.schedule_timer(EXTRAS_HINT_DELAY_MS, [this] {
        // Not over a spin, a panel, autoplay or win highlights: the next text will arm it again.
        if (play_.phase() != Phase::idle || play_.autoplay().running() || !play_.state().win_details.empty()) return;
        extras_hint_shown_ = true;
        set_status(EXTRAS_HINT_TEXT);
    });
}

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
    ButtonRow row;
    GameButton* PingPongSlotMachine::*field;
    std::string text;
    const QFont* font;
    Fg foreground;
    Bg background;
    int chars, lines;  // size in characters and lines of the font
    QStringList fits;  // further texts the size must hold
    int space_before, space_after;
    std::function<void()> command;
};

std::vector<PingPongSlotMachine::ButtonSpec> PingPongSlotMachine::button_table(const Fonts& f) {
    using Row = ButtonRow;
    const MachineSettings& settings = play_.state().settings;
    QStringList speeds;
    for (int i = 0; i < static_cast<int>(SPEED_OPTIONS.size()); ++i) speeds << qs(speed_button_text(i));
    return {
        {Row::top_left, &PingPongSlotMachine::btn_sound, "VOL: 2", &f.top_row, Fg{style::WHITE}, Bg{style::PLAIN_BUTTON}, 6, 1,
         texts_of({sound_button_text(0), sound_button_text(1), sound_button_text(2), sound_button_text(3)}), 2, 2,
         [this] { play_.toggle_sound(); }},
        {Row::top_left, &PingPongSlotMachine::btn_bright, "BRIGHT: MED", &f.top_row, Fg{style::WHITE}, Bg{style::PLAIN_BUTTON}, 10, 1,
         texts_of({bright_button_text(0), bright_button_text(1), bright_button_text(2)}), 2, 2,
         [this] { play_.toggle_brightness(); }},
        {Row::top_left, &PingPongSlotMachine::btn_volatility, mode_button_text(settings.mode()), &f.top_row, Fg{style::GOLD},
         Bg{style::MODE_BUTTON}, 13, 1, texts_of({mode_button_text(0), mode_button_text(1), mode_button_text(2)}), 2, 2,
         [this] { play_.toggle_volatility(); }},
        {Row::top_left, &PingPongSlotMachine::btn_speed, speed_button_text(settings.speed()), &f.top_row, Fg{style::WHITE},
         Bg{style::SPEED_BUTTON}, 8, 1, speeds, 2, 2, [this] { play_.toggle_speed(); }},
        {Row::top_right, &PingPongSlotMachine::btn_simulate, "SIMULATE 📊", &f.top_row, Fg{style::WHITE}, Bg{style::SIMULATE_BUTTON}, 11, 1, {}, 3,
         3, [this] { open_simulation_dialog(); }},
        {Row::top_right, &PingPongSlotMachine::btn_reset_current, "RESET ↺", &f.top_row, Fg{style::WHITE}, Bg{style::RESET_BUTTON}, 7, 1, {}, 2,
         2, [this] { play_.reset_current_combo_stats(); }},
        {Row::top_right, &PingPongSlotMachine::btn_reset_all, "RESET ALL ⚠️", &f.top_row, Fg{style::WHITE}, Bg{style::RESET_ALL_BUTTON}, 11, 1, {}, 2,
         2, [this] { play_.reset_all_stats(); }},
        {Row::controls, &PingPongSlotMachine::btn_paytable, "PAY TABLE 📖", &f.controls, Fg{style::WHITE}, Bg{style::PLAIN_BUTTON}, 13, 2, {}, 4,
         4, [this] { open_paytable(); }},
        {Row::controls, &PingPongSlotMachine::btn_topup, "TOP UP ➕", &f.controls, Fg{style::BLACK}, Bg{style::TOOLKIT_BUTTON}, 11, 2, {}, 4, 4,
         [this] { play_.top_up_credits(); }},
        {Row::controls, &PingPongSlotMachine::btn_buy_bonus, "BUY BONUS", &f.controls, Fg{style::BUY_BONUS_CREATED_TEXT}, Bg{style::BUY_BONUS_CREATED}, 18, 2,
         texts_of({"BUY BONUS\n(20,000 CR)", "NEED 20,000 CR", "LOCKED (80)"}), 4, 4,
         [this] { play_.buy_bonus_feature(); }},
        {Row::controls, &PingPongSlotMachine::btn_spin, "SPIN (50 CR)", &f.controls, Fg{style::BLACK}, Bg{style::START_GREEN}, 18, 2,
         texts_of({"SPIN (500 CR)", "SKIP / CLAIM ⏩", "FREE SPIN (20)"}), 6, 6, [this] { play_.on_spin_button_clicked(); }},
    };
}

void PingPongSlotMachine::add_buttons(const std::vector<ButtonSpec>& table, ButtonRow row, QWidget* parent,
                                      QHBoxLayout* layout) {
    for (const ButtonSpec& button : table) {
        if (button.row != row) continue;
        auto* b = new GameButton(qs(button.text), parent);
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

void PingPongSlotMachine::build_top_row(QVBoxLayout* main_col, const Fonts& f, const Theme& theme,
                                        const std::vector<ButtonSpec>& buttons) {
    top_bar = new QFrame(main_container);
    set_background(top_bar, hex_color(style::TOOLKIT_DEFAULT_BG));
    auto* top_row = new QHBoxLayout(top_bar);
    top_row->setContentsMargins(0, 0, 0, 0);
    top_row->setSpacing(0);
    {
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
        btn_rtp_dec = make_button(rtp_frame, "◀", f.rtp_arrows, Fg{style::GOLD}, Bg{style::RTP_GROUP});
        btn_rtp_dec->set_relief_width(0);
        btn_rtp_dec->set_size_in_chars(0, 1);
        QObject::connect(btn_rtp_dec, &QPushButton::clicked, btn_rtp_dec, [this] { play_.decrease_rtp(); });
        lbl_rtp_display = new QLabel(qs(rtp_display_text(play_.state().settings.rtp_index())), rtp_frame);
        lbl_rtp_display->setFont(f.top_row);
        lbl_rtp_display->setAlignment(Qt::AlignCenter);
        set_background(lbl_rtp_display, hex_color(style::RTP_GROUP));
        set_text_color(lbl_rtp_display, hex_color(style::GOLD));
        {
            // Wide enough for every target RTP, so the row never shifts.
            const QFontMetrics fm(f.top_row);
            int w = 0;
            for (int i = 0; i < static_cast<int>(RTP_OPTIONS.size()); ++i)
                w = std::max(w, fm.horizontalAdvance(qs(rtp_display_text(i))));
            lbl_rtp_display->setFixedWidth(w + 2);
        }
        btn_rtp_inc = make_button(rtp_frame, "▶", f.rtp_arrows, Fg{style::GOLD}, Bg{style::RTP_GROUP});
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
    lbl_header = new EmojiLabel(qs("🏓 MARLSTONE SLOTS 🏓"), top_bar);
    lbl_header->setFont(game_font("Impact", 16));
    lbl_header->setAlignment(Qt::AlignCenter);
    lbl_header->setContentsMargins(1, 1, 1, 1);
    set_background(lbl_header, hex_color(theme.bg_main));
    set_text_color(lbl_header, hex_color(style::GOLD));
    pack(top_row, lbl_header, 6, 6);
}

void PingPongSlotMachine::build_text_lines(QVBoxLayout* main_col, const Fonts& f, const Theme& theme) {
    lbl_sub = new FitLabel(QString(), main_container);
    lbl_sub->set_base_font(f.top_row);
    lbl_sub->setAlignment(Qt::AlignCenter);
    lbl_sub->setContentsMargins(1, 1, 1, 1);
    set_background(lbl_sub, hex_color(theme.bg_main));
    set_text_color(lbl_sub, hex_color(style::TITLE_GREEN));
    stack(main_col, lbl_sub, 0, 2);
    play_.refresh_subtitle_line();

    lbl_status = new FitLabel(qs(WELCOME_TEXT), main_container);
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
        lbl_status->setFixedSize(72 * char_width_px(f.controls) + frame + 4, line_height_px(f.controls) + frame + 2);
    }
    stack(main_col, lbl_status, 2, 2);
}

void PingPongSlotMachine::build_reels(QVBoxLayout* main_col, const Theme& theme) {
    grid_frame = new QFrame(main_container);
    a11y::mark_reel_table(grid_frame, QStringLiteral("Reels"));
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

void PingPongSlotMachine::build_dashboard(QVBoxLayout* main_col, const Fonts& f, const Theme& theme) {
    dash_frame = new QFrame(main_container);
    set_border(dash_frame, Relief::flat, 0);
    set_background(dash_frame, hex_color(theme.dash_bg));
    auto* dash = new QGridLayout(dash_frame);
    dash->setContentsMargins(3, 0, 3, 0);
    dash->setHorizontalSpacing(6);
    dash->setVerticalSpacing(0);
    stack(main_col, dash_frame, 3, 2);

    auto create_stat_box = [&](QWidget* parent, const char* title, const char* text_color) {
        auto* box = new QFrame(parent);
        set_border(box, Relief::sunken, 2);
        box->setFixedSize(110, 44);
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto* t = new QLabel(qs(title), box);
        t->setFont(f.box_title);
        t->setAlignment(Qt::AlignCenter);
        col->addSpacing(2);
        col->addWidget(t, 0, Qt::AlignHCenter);
        auto* v = new FitLabel(qs("0"), box);
        v->set_base_font(game_font("Arial Black", 11));
        v->set_shrink_to_fit(true);
        v->setAlignment(Qt::AlignCenter);
        set_text_color(v, hex_color(text_color));
        col->addWidget(v, 1);
        return StatBox{box, t, v};
    };

    {
        StatBox b = create_stat_box(dash_frame, "CREDITS", style::CREDITS_TEXT);
        lbl_credits_val = b.value;
        dash->addWidget(b.box, 0, 0);
        stat_boxes.push_back(b);
    }
    {
        auto* box_b = new QFrame(dash_frame);
        set_border(box_b, Relief::sunken, 2);
        box_b->setFixedSize(140, 44);
        auto* col = new QVBoxLayout(box_b);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto* t_b = new QLabel(qs("STAKE / BET"), box_b);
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
        btn_bet_dec = make_button(b_inner_frame, "-", bet_btn_font, Fg{style::WHITE}, Bg{style::BET_BUTTON});
        btn_bet_dec->set_padding(2, 0);
        btn_bet_dec->set_size_in_chars(2, 1);
        QObject::connect(btn_bet_dec, &QPushButton::clicked, btn_bet_dec, [this] { play_.decrease_bet(); });
        lbl_bet_val = new FitLabel(qs("50 CR"), b_inner_frame);
        lbl_bet_val->set_base_font(game_font("Arial Black", 10));
        lbl_bet_val->set_shrink_to_fit(true);
        lbl_bet_val->setAlignment(Qt::AlignCenter);
        set_text_color(lbl_bet_val, hex_color(style::WHITE));
        btn_bet_inc = make_button(b_inner_frame, "+", bet_btn_font, Fg{style::WHITE}, Bg{style::BET_BUTTON});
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
        StatBox b = create_stat_box(dash_frame, "TOTAL WIN", style::GOLD);
        lbl_win_val = b.value;
        dash->addWidget(b.box, 0, 2);
        stat_boxes.push_back(b);
    }
    {
        StatBox b = create_stat_box(dash_frame, "BONUS BANK", style::BONUS_BANK_TEXT);
        lbl_bonus_val = b.value;
        dash->addWidget(b.box, 0, 3);
        stat_boxes.push_back(b);
    }
    {
        StatBox b = create_stat_box(dash_frame, "GAME STATE", style::GAME_STATE_TEXT);
        lbl_mode_val = b.value;
        dash->addWidget(b.box, 0, 4);
        stat_boxes.push_back(b);
    }
}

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

bool PingPongSlotMachine::event(QEvent* e) {
    const bool handled = QMainWindow::event(e);
    if (e->type() == QEvent::WinIdChange || e->type() == QEvent::Show) install_press_hook();
    return handled;
}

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

bool PingPongSlotMachine::handle_key(const QKeyEvent& k) {
    const bool press = k.type() == QEvent::KeyPress;
    // Held down, a key does not repeat its action.
    const bool fresh = press && !k.isAutoRepeat();
    const bool plain = (k.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (k.key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!plain) return false;
            if (fresh) press_main_key();
            return true;
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
            if (!plain) return false;
            if (press) focusNextPrevChild(k.key() == Qt::Key_Right || k.key() == Qt::Key_Down);
            return true;
        default: break;
    }
    const auto entry = game_menu_entry_for_key(k.key(), k.modifiers());
    if (!entry) return false;
    if (fresh) {
        switch (*entry) {
            case GameMenuEntry::history: open_history(); break;
            case GameMenuEntry::autoplay: open_autoplay(); break;
            case GameMenuEntry::keys: open_keys(); break;
            case GameMenuEntry::spin: press_main_key(); break;
            // As clicks: a disabled button still gets the press (which skips a roll-up).
            case GameMenuEntry::bet_up: press_control(btn_bet_inc); break;
            case GameMenuEntry::bet_down: press_control(btn_bet_dec); break;
        }
    }
    return true;
}

void PingPongSlotMachine::press_control(GameButton* button) {
    play_.handle_background_click();
    if (button->isEnabled()) button->click();
}

void PingPongSlotMachine::press_spin_key() { press_control(btn_spin); }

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

GameMenuActions PingPongSlotMachine::menu_actions() {
    GameMenuActions actions;
    if (play_.platform().history) actions.open_history = [this] { open_history(); };
    if (play_.phase() == Phase::idle && !play_.autoplay().running()) actions.open_autoplay = [this] { open_autoplay(); };
    actions.open_keys = [this] { open_keys(); };
    if (bonus_panel || btn_spin->isEnabled())
        actions.spin = [this] { press_control(bonus_panel ? bonus_panel->button() : btn_spin); };
    if (btn_bet_inc->isEnabled()) actions.bet_up = [this] { press_control(btn_bet_inc); };
    if (btn_bet_dec->isEnabled()) actions.bet_down = [this] { press_control(btn_bet_dec); };
    return actions;
}

void PingPongSlotMachine::contextMenuEvent(QContextMenuEvent* event) {
    if (game_menu_) game_menu_->close();
    QMenu* menu = build_game_menu(this, menu_actions());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    game_menu_ = menu;
    menu->popup(event->globalPos());
    event->accept();
}

void PingPongSlotMachine::open_history() {
    const auto& history = play_.platform().history;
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
    keys_window_ = open_keys_window(this);
}

void PingPongSlotMachine::open_autoplay() {
    if (play_.phase() != Phase::idle || play_.autoplay().running() || !ask_autoplay_) return;
    const auto chosen = ask_autoplay_(this, last_autoplay_);
    // The dialog lets timers run: start only if the machine is still idle.
    if (!chosen || play_.phase() != Phase::idle) return;
    last_autoplay_ = *chosen;
    play_.start_autoplay(*chosen);
}

void PingPongSlotMachine::closeEvent(QCloseEvent* event) {
    play_.close_machine();
    QMainWindow::closeEvent(event);
}

void PingPongSlotMachine::show_bonus_panel(const BonusPanel& panel) {
    destroy_bonus_panel();
    const bool trigger = panel.kind == BonusPanel::Kind::trigger;
    bonus_panel = new BonusPanelWidget(panel, main_container, [this, trigger] {
        if (trigger) play_.on_press_start();
        else play_.on_collect();
    });
    bonus_panel->setObjectName(QStringLiteral("bonus_panel"));
    GameButton* button = bonus_panel->button();
    button->setObjectName(QLatin1String(trigger ? "btn_start" : "btn_collect"));
    // Read as the panel says it, the button in words.
    QStringList lines;
    for (const std::string& l : panel.lines)
        if (!l.empty()) lines << qs(l);
    a11y::set_texts(bonus_panel, trigger ? QStringLiteral("Grand slam bonus") : QStringLiteral("Championship complete"),
                    lines.join(QLatin1Char('\n')));
    a11y::set_texts(button, trigger ? QStringLiteral("Press to start free spins") : QStringLiteral("Collect bonus payout"));
    // In reading order it sits over the reels: after the top row, before the bet.
    QWidget::setTabOrder(btn_reset_all, button);
    QWidget::setTabOrder(button, btn_bet_dec);
    // A keyboard player finds the panel's button marked.
    if (keyboard_in_use()) button->setFocus(Qt::OtherFocusReason);
    if (tap_) tap_->show_bonus_panel(panel);
}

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

void PingPongSlotMachine::open_simulation_dialog() { open_simulator_window(this, play_.platform()); }

void PingPongSlotMachine::open_paytable() {
    open_paytable_window(this, take_paytable_figures(play_), play_.platform().browser);
}

void PingPongSlotMachine::set_top_row(const TopRowTexts& t) {
    btn_sound->setText(qs(t.sound));
    btn_bright->setText(qs(t.bright));
    btn_volatility->setText(qs(t.mode));
    btn_speed->setText(qs(t.speed));
    lbl_rtp_display->setText(qs(t.rtp));
}

void PingPongSlotMachine::show_top_row(const TopRowTexts& t) {
    set_top_row(t);
    speak_top_row(spoken_top_row(t));
    if (tap_) tap_->show_top_row(t);
}

void PingPongSlotMachine::show_dashboard(const DashboardView& v) {
    set_top_row(v.top_row);
    lbl_credits_val->set_text(qs(v.credits_text));
    lbl_bet_val->set_text(qs(v.bet_text));
    lbl_win_val->set_text(qs(v.win_text));
    lbl_bonus_val->set_text(qs(v.bonus_text));
    lbl_mode_val->set_text(qs(v.mode_look.text));
    set_text_color(lbl_mode_val, hex_color(v.mode_look.foreground));
    btn_buy_bonus->setText(qs(v.buy_bonus_look.text));
    btn_buy_bonus->set_colors(Fg{v.buy_bonus_look.foreground}, Bg{v.buy_bonus_look.background});
    btn_buy_bonus->setEnabled(v.buy_bonus_enabled);
    btn_spin->setText(qs(v.spin_text));
    btn_spin->set_background(hex_color(v.spin_background));
    btn_spin->setEnabled(v.spin_enabled);
    btn_bet_dec->setEnabled(v.bet_dec_enabled);
    btn_bet_inc->setEnabled(v.bet_inc_enabled);
    btn_topup->setEnabled(v.topup_enabled);
    btn_topup->set_colors(Fg{v.topup_foreground}, Bg{v.topup_background});
    speak_dashboard(v);
    if (tap_) tap_->show_dashboard(v);
}

void PingPongSlotMachine::name_controls() {
    const auto name = [](QWidget* w, const char* n, const char* d = "") {
        a11y::set_texts(w, QString::fromUtf8(n), QString::fromUtf8(d));
    };
    name(lbl_header, "Marlstone Slots");
    name(btn_rtp_dec, "RTP down");
    name(btn_rtp_inc, "RTP up");
    name(btn_simulate, "Simulate", "Opens the RTP simulator window");
    name(btn_reset_current, "Reset audit", "Sets money in and out of the current mode and RTP to zero");
    name(btn_reset_all, "Reset all audits", "Sets money in and out of every mode and RTP to zero");
    name(btn_bet_dec, "Bet down");
    name(btn_bet_inc, "Bet up");
    name(btn_paytable, "Pay table", "Opens the pay table and the rules");
    name(btn_topup, "Top up", "Sets the balance to 5,000 credits when it is below the bet");
    for (const StatBox& b : stat_boxes) b.title->setAccessibleDescription(QStringLiteral("Title"));
}

void PingPongSlotMachine::speak_dashboard(const DashboardView& v) {
    const SpokenDashboard s = spoken_dashboard(v);
    const auto q = [](const std::string& t) { return QString::fromStdString(t); };
    a11y::set_texts(lbl_credits_val, q(s.credits));
    a11y::set_texts(lbl_bet_val, q(s.bet));
    a11y::set_texts(lbl_win_val, q(s.win));
    a11y::set_texts(lbl_bonus_val, q(s.bonus));
    a11y::set_texts(lbl_mode_val, q(s.game_state));
    a11y::set_texts(btn_spin, q(s.spin));
    a11y::set_texts(btn_buy_bonus, q(s.buy_bonus));
    a11y::set_texts(btn_bet_dec, btn_bet_dec->accessibleName(), q(s.bet));
    a11y::set_texts(btn_bet_inc, btn_bet_inc->accessibleName(), q(s.bet));
    speak_top_row(s);
}

void PingPongSlotMachine::speak_top_row(const SpokenDashboard& s) {
    const auto q = [](const std::string& t) { return QString::fromStdString(t); };
    a11y::set_texts(btn_sound, q(s.sound), QStringLiteral("Press for the next sound level"));
    a11y::set_texts(btn_bright, q(s.bright), QStringLiteral("Press for the next brightness"));
    a11y::set_texts(btn_volatility, q(s.mode), QStringLiteral("Press for the next volatility mode"));
    a11y::set_texts(btn_speed, q(s.speed), QStringLiteral("Press for the next speed"));
    a11y::set_texts(lbl_rtp_display, q(s.rtp));
    a11y::set_texts(btn_rtp_dec, btn_rtp_dec->accessibleName(), q(s.rtp));
    a11y::set_texts(btn_rtp_inc, btn_rtp_inc->accessibleName(), q(s.rtp));
}

void PingPongSlotMachine::show_subtitle(const std::string& text) {
    lbl_sub->set_text(qs(text));
    if (tap_) tap_->show_subtitle(text);
}

void PingPongSlotMachine::set_status(const std::string& text) {
    const QString before = lbl_status->text();
    // A screen reader hears the reels first (the cells that changed since it last heard them),
    // then the line; a repeated line after a new grid is a new outcome and is said again.
    const bool new_grid = a11y::announce_cells(grid_frame);
    lbl_status->set_text(qs(text));
    a11y::announce_status(lbl_status, before, new_grid);
    arm_extras_hint();
    if (tap_) tap_->set_status(text);
}

void PingPongSlotMachine::on_stats_written(const StatsWrite& write) {
    if (tap_) tap_->on_stats_written(write);
}

void PingPongSlotMachine::on_game_recorded(const GameRecord& game) {
    if (auto* h = dynamic_cast<HistoryWindow*>(history_window_.data())) h->follow_new_game();
    if (tap_) tap_->on_game_recorded(game);
}

void PingPongSlotMachine::render_cell(int row, int col, Symbol sym, int multiplier, bool highlight) {
    if (row < 0 || row >= ROWS || col < 0 || col >= COLS) return;
    reel_grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]->render(sym, image_for(sym), multiplier,
                                                                                    highlight);
    if (tap_) tap_->render_cell(row, col, sym, multiplier, highlight);
}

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
