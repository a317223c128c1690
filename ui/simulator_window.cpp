#include "ui/simulator_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLayout>
#include <QMetaObject>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/simulation.h"
#include "ui/fonts.h"
#include "ui/logging.h"
#include "ui/placement.h"
#include "ui/qt_platform.h"

namespace slot {

using kit::make_button;
using kit::make_label;
using kit::qs;
using style::Across;
using style::pack;
using style::stack;
using style::use_standard_colors;

namespace {

std::atomic<int> workers_running{0};

// The results table: headings only, no tree column, and a natural height of 16 rows.
class SimTable final : public QTreeWidget {
public:
    explicit SimTable(QWidget* parent) : QTreeWidget(parent) {
        use_standard_colors(this);
        setFont(game_font("Segoe UI", 9));
        setColumnCount(static_cast<int>(SIM_COLUMNS.size()));
        setRootIsDecorated(false);
        setItemsExpandable(false);
        setIndentation(0);
        setUniformRowHeights(true);
        setAllColumnsShowFocus(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the area's own bar drives the view
        header()->setStretchLastSection(false);
        header()->setSectionsMovable(false);
        header()->setFont(game_font("Segoe UI", 9));
        QTreeWidgetItem* heading = headerItem();
        for (std::size_t c = 0; c < SIM_COLUMNS.size(); ++c) {
            const int col = static_cast<int>(c);
            heading->setText(col, qs(SIM_HEADINGS[c]));
            heading->setTextAlignment(col, SIM_COLUMNS[c].align | Qt::AlignVCenter);
            setColumnWidth(col, SIM_COLUMNS[c].width);
        }
    }

    QSize sizeHint() const override {
        const int row_h = std::max(1, sizeHintForRow(0) > 0 ? sizeHintForRow(0) : fontMetrics().height() + 4);
        const int h = header()->sizeHint().height() + 16 * row_h + 2 * frameWidth();
        return {QTreeWidget::sizeHint().width(), h};
    }
};

// The spins choice: its entries, the first chosen, as wide as 22 characters of entry text.
QComboBox* build_spin_choice(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(false);  // the user picks an entry and cannot type
    combo->setFont(game_font("Segoe UI", 9));
    use_standard_colors(combo);
    for (const SpinChoice& c : SIM_SPIN_CHOICES) combo->addItem(qs(c.label));
    combo->setCurrentIndex(0);
    // The text's width plus the arrow and frame the style puts around it.
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    const QSize text(22 * char_width_px(combo->font()), combo->fontMetrics().height());
    combo->setFixedWidth(combo->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, text, combo).width());
    return combo;
}

QFont run_button_font() {
    QFont font = game_font("Segoe UI", 9, true);
    // The arrow is a plain black sign on the green face, not the colour emoji the emoji font
    // would draw for it: a text font that has it comes first.
    QStringList families = font.families();
    families.insert(1, QStringLiteral("DejaVu Sans"));
    font.setFamilies(families);
    return font;
}

}  // namespace

// Shared by the window and its worker. The worker hands over only while the gate is open, and
// only under the lock; the window shuts the gate under the same lock when it closes, so after
// that nothing is posted to it any more. Hand-overs already queued test the gate again when they
// are carried out, on the user-interface thread, and are dropped.
struct SimulatorWindow::Run {
    SimulatorWindow* window;
    std::mutex gate;
    bool closed = false;  // written on the user-interface thread under `gate`
    std::atomic<bool> stop{false};

    explicit Run(SimulatorWindow* w) : window(w) {}

    void close() {
        std::lock_guard lock(gate);
        closed = true;
        stop.store(true);
    }

    // From the worker: carries out fn(window) on the user-interface thread, after every earlier
    // hand-over of this run, unless the window has closed by then.
    template <class Fn>
    static void hand_over(const std::shared_ptr<Run>& run, Fn fn) {
        std::lock_guard lock(run->gate);
        if (run->closed) return;
        QMetaObject::invokeMethod(
            run->window,
            [run, fn = std::move(fn)] {
                if (!run->closed) fn(run->window);
            },
            Qt::QueuedConnection);
    }
};

QPoint sim_window_position(int main_x, int main_y, int main_w, int main_h) {
    const WindowPosition p = centred_over(main_x, main_y, main_w, main_h, SIM_WINDOW_WIDTH, SIM_WINDOW_HEIGHT);
    return {p.x, p.y};
}

int sim_window_threads() {
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
#ifdef __linux__
    // The workers run at a lower priority of their own here (background_priority), so the
    // user-interface thread wins every core it wants: measured, its timers keep the same lateness
    // with every core simulating as with none, and the run takes half the time on two cores.
    return cores;
#else
    // Where the workers keep the normal priority, one core stays free for the window.
    return std::max(1, cores - 1);
#endif
}

int simulator_workers_running() { return workers_running.load(); }

SimulatorWindow::SimulatorWindow(QWidget* main_window, SimulatorServices services)
    : QWidget(main_window, Qt::Dialog), services_(std::move(services)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qs(SIM_WINDOW_TITLE));
    set_background(this, hex_color(style::WINDOW_BG));
    if (!services_.dialogs) services_.dialogs = std::make_shared<QtDialogs>(this);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    stack(root, build_control_strip(), 8, 8, Across::fill, 10);
    stack(root, build_table_area(), 4, 4, Across::fill, 10, 1);
    stack(root, build_bottom_strip(), 10, 10, Across::fill, 10);

    name_widgets();
    // A disabled button fades its text, as the standard buttons do.
    for (GameButton* b : {btn_run, btn_copy, btn_close}) b->set_dim_when_disabled(true);
    close_on_escape(this);
    combo_spins->setAccessibleName(QStringLiteral("Spins per mode and RTP"));
    btn_run->setAccessibleName(QStringLiteral("Run simulation"));
    btn_copy->setAccessibleName(QStringLiteral("Copy table"));
    tree->setAccessibleName(QStringLiteral("Results per mode and RTP"));

    resize(SIM_WINDOW_WIDTH, SIM_WINDOW_HEIGHT);
}

// The spins choice, the Run button and the status, in a row.
QFrame* SimulatorWindow::build_control_strip() {
    control_strip = new QFrame(this);
    set_background(control_strip, hex_color(style::STRIP_BG));
    set_border(control_strip, Relief::ridge, 2);
    auto* controls = new QHBoxLayout(control_strip);
    controls->setSpacing(0);
    {
        const int b = control_strip->frameWidth();
        controls->setContentsMargins(10 + b, 8 + b, 10 + b, 8 + b);
    }

    lbl_spins = make_label(control_strip, "Spins per Mode/RTP:", game_font("Segoe UI", 10, true),
                           Fg{style::GOLD}, Bg{style::STRIP_BG});
    pack(controls, lbl_spins, 5, 5);

    combo_spins = build_spin_choice(control_strip);
    pack(controls, combo_spins, 6, 6);
    QObject::connect(combo_spins, &QComboBox::activated, this, [this](int index) { on_spin_select(index); });

    btn_run = make_button(control_strip, "RUN SIMULATION ▶", run_button_font(), Fg{style::BLACK},
                          Bg{style::START_GREEN});
    btn_run->set_padding(10, 2);
    pack(controls, btn_run, 10, 10);
    QObject::connect(btn_run, &QPushButton::clicked, this, [this] { run_simulation(); });

    lbl_sim_status = new FitLabel(qs(SIM_READY_TEXT), control_strip);
    lbl_sim_status->setTextFormat(Qt::PlainText);
    set_background(lbl_sim_status, hex_color(style::STRIP_BG));
    set_text_color(lbl_sim_status, hex_color(style::SOFT_GREEN));
    lbl_sim_status->set_base_font(game_font("Segoe UI", 9));
    // The status takes the room the controls leave; a notice longer than that steps its font down
    // rather than lose its end (the combo count) or widen the window.
    lbl_sim_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lbl_sim_status->set_shrink_to_fit(true);
    controls->addSpacing(5);
    controls->addWidget(lbl_sim_status, 1, Qt::AlignVCenter);
    controls->addSpacing(5);
    return control_strip;
}

// The table and its scroll bar, taking all the room the strips leave.
QFrame* SimulatorWindow::build_table_area() {
    table_area = new QFrame(this);
    set_background(table_area, hex_color(style::WINDOW_BG));
    auto* area = new QHBoxLayout(table_area);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);

    tree = new SimTable(table_area);
    area->addWidget(tree, 1);

    scrollbar = new QScrollBar(Qt::Vertical, table_area);
    style::use_standard_scroll_bar_colors(scrollbar);
    couple_scroll_bar(scrollbar, tree->verticalScrollBar());
    area->addWidget(scrollbar);
    return table_area;
}

// Copy at the left, Close at the right.
QFrame* SimulatorWindow::build_bottom_strip() {
    bottom_strip = new QFrame(this);
    set_background(bottom_strip, hex_color(style::WINDOW_BG));
    auto* bottom = new QHBoxLayout(bottom_strip);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);

    btn_copy = make_button(bottom_strip, "📋 Copy Table", game_font("Segoe UI", 10, true),
                           Fg{style::WHITE}, Bg{style::COPY_BUTTON});
    btn_copy->set_size_in_chars(14, 1);
    pack(bottom, btn_copy, 5, 5);
    QObject::connect(btn_copy, &QPushButton::clicked, this, [this] { copy_results(); });

    bottom->addStretch(1);

    btn_close = kit::make_close_button(bottom_strip, this);
    pack(bottom, btn_close, 5, 5);
    return bottom_strip;
}

void SimulatorWindow::name_widgets() {
    name_by_field({
        {control_strip, "control_strip"}, {lbl_spins, "lbl_spins"}, {combo_spins, "combo_spins"},
        {btn_run, "btn_run"}, {lbl_sim_status, "lbl_sim_status"}, {table_area, "table_area"}, {tree, "tree"},
        {scrollbar, "scrollbar"}, {bottom_strip, "bottom_strip"}, {btn_copy, "btn_copy"},
        {btn_close, "btn_close"},
    });
}

SimulatorWindow::~SimulatorWindow() {
    // Also when the main window takes its children with it, without a close event. The worker
    // sees the stop at its next chunk of spins and is joined when worker_ goes, before any widget.
    end_current_run();
}

void SimulatorWindow::closeEvent(QCloseEvent* event) {
    end_current_run();
    QWidget::closeEvent(event);
}

void SimulatorWindow::end_current_run() {
    if (run_) run_->close();
    run_.reset();
    running_ = false;
}

void SimulatorWindow::on_spin_select(int index) {
    if (index < 0 || index >= static_cast<int>(SIM_SPIN_CHOICES.size())) return;
    selected_spins_ = SIM_SPIN_CHOICES[static_cast<std::size_t>(index)].spins;
}

void SimulatorWindow::run_simulation() {
    if (running_) return;
    const std::int64_t spins = selected_spins_;  // read here: the worker reads nothing of the window

    btn_run->setEnabled(false);
    combo_spins->setEnabled(false);
    tree->clear();

    if (run_) run_->close();  // a finished run's gate; nothing of it is pending any more
    run_ = std::make_shared<Run>(this);
    running_ = true;

    SimOptions options;
    options.threads = services_.threads > 0 ? services_.threads : sim_window_threads();
    options.background_priority = true;

    const std::shared_ptr<Run> run = run_;
    // The last run's worker has handed over its end already: it is done, or a moment from it.
    if (worker_.joinable()) worker_.join();
    workers_running.fetch_add(1);
    try {
        worker_ = std::jthread([run, spins, options] {
            bool completed = false;
            try {
                run_rtp_simulation(
                    spins,
                    [&run](int index, int total, std::string_view mode, int rtp_pct) {
                        Run::hand_over(run, [text = QString::fromStdString(sim_progress_text(index, total, mode, rtp_pct))](
                                                SimulatorWindow* w) { w->show_progress(text); });
                    },
                    [&run](const ComboResult& r) {
                        Run::hand_over(run, [row = sim_row_texts(r)](SimulatorWindow* w) { w->add_row(row); });
                    },
                    run->stop, options);
                completed = true;
            } catch (...) {
                // No thread to be had for the run's workers: the window says so and is idle again.
                const std::string_view why = log::current_exception_text();
                qCWarning(lc_ui) << "simulation run failed:" << QString::fromUtf8(why.data(), static_cast<qsizetype>(why.size()));
            }
            Run::hand_over(run, [completed](SimulatorWindow* w) { w->finish_run(completed); });
            workers_running.fetch_sub(1);
        });
    } catch (const std::exception& e) {
        qCWarning(lc_ui) << "no thread for a simulation run:" << e.what();
        workers_running.fetch_sub(1);
        finish_run(false);
    }
}

void SimulatorWindow::show_progress(const QString& text) { lbl_sim_status->set_text(text); }

void SimulatorWindow::add_row(const SimRowTexts& row) {
    auto* item = new QTreeWidgetItem;
    for (std::size_t c = 0; c < row.size(); ++c) {
        const int col = static_cast<int>(c);
        item->setText(col, QString::fromStdString(row[c]));
        item->setTextAlignment(col, SIM_COLUMNS[c].align | Qt::AlignVCenter);
    }
    tree->addTopLevelItem(item);
    tree->scrollToBottom();
}

void SimulatorWindow::finish_run(bool completed) {
    lbl_sim_status->set_text(qs(completed ? SIM_COMPLETE_TEXT : SIM_FAILED_TEXT));
    btn_run->setEnabled(true);
    combo_spins->setEnabled(true);
    running_ = false;
}

std::vector<SimRowTexts> SimulatorWindow::table_rows() const {
    std::vector<SimRowTexts> rows;
    rows.reserve(static_cast<std::size_t>(tree->topLevelItemCount()));
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = tree->topLevelItem(i);
        SimRowTexts row;
        for (std::size_t c = 0; c < row.size(); ++c) row[c] = item->text(static_cast<int>(c)).toStdString();
        rows.push_back(std::move(row));
    }
    return rows;
}

void SimulatorWindow::copy_results() {
    const std::vector<SimRowTexts> rows = table_rows();
    if (rows.empty()) {
        services_.dialogs->show_info(notice::NothingToCopy{});
        return;
    }
    if (services_.clipboard) services_.clipboard->set_text(sim_copy_text(rows));
    services_.dialogs->show_info(notice::ResultsCopied{});
}

SimulatorWindow* open_simulator_window(QWidget* main_window, const Platform& platform) {
    SimulatorServices services;
    services.clipboard = platform.clipboard ? platform.clipboard : std::make_shared<QtClipboard>();
    // The toolkit's boxes of the main window would sit over the main window; this window gets its own.
    if (platform.dialogs && dynamic_cast<QtDialogs*>(platform.dialogs.get()) == nullptr) {
        services.dialogs = platform.dialogs;
    }
    auto* window = new SimulatorWindow(main_window, std::move(services));
    QPoint at;
    if (main_window != nullptr) {
        // The main window's pending layout first, so that its size is the one on the screen.
        if (main_window->layout() != nullptr) main_window->layout()->activate();
        at = sim_window_position(main_window->x(), main_window->y(), main_window->width(), main_window->height());
    }
    window->move(at);
    window->show();
    return window;
}

}  // namespace slot
