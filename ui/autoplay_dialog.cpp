/*
 * Builds the modal autoplay dialog: checkable buttons for the number of spins, a stop-on-bonus
 * box, and three stop conditions that each pair a check box with an amount box, then Cancel and
 * Start. The constructor fills every control from the given settings, and settings() reads them
 * back into a new AutoplaySettings. The chosen spin count is held in spins_; the spin buttons only
 * show it, recoloured by show_spin_choice each time choose_spins changes it. ask_autoplay_settings
 * runs the dialog centred over its parent and returns the settings only when the dialog is
 * accepted.
 */
#include "ui/autoplay_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/fonts.h"
#include "ui/placement.h"
#include "ui/texts.h"
#include "ui/widget_kit.h"

namespace slot {

namespace {

// An amount in credits, shown with the game's own grouping whatever the desktop's locale.
class AmountBox : public QSpinBox {
public:
    explicit AmountBox(QWidget* parent) : QSpinBox(parent) {}

protected:
    // Formats the value with texts::number, so the text does not depend on the desktop locale.
    QString textFromValue(int value) const override { return texts::number(value); }
    // Reads the digits alone, dropping grouping commas, and caps the running value at
    // AUTOPLAY_MAX_AMOUNT at each step, so a long run of digits cannot overflow; e.g. "1,250"
    // gives 1, 12, 125, then 1250.
    int valueFromText(const QString& text) const override {
        std::int64_t v = 0;
        for (QChar c : text)
            if (c.isDigit()) v = std::min<std::int64_t>(v * 10 + c.digitValue(), AUTOPLAY_MAX_AMOUNT);
        return static_cast<int>(v);
    }
    // Only digits and commas may be typed. An empty text, or one below the minimum such as "0", is
    // Intermediate, so the user can go on typing. Any other text is Acceptable, since
    // valueFromText has already capped values above the maximum.
    QValidator::State validate(QString& text, int&) const override {
        for (QChar c : text)
            if (!c.isDigit() && c != QLatin1Char(',')) return QValidator::Invalid;
        const int v = valueFromText(text);
        if (text.isEmpty() || v < minimum()) return QValidator::Intermediate;
        return QValidator::Acceptable;
    }
};

using kit::make_label;

// Brings a stored amount into the box's range before narrowing it to int; e.g. 0 becomes 1, and
// anything above AUTOPLAY_MAX_AMOUNT becomes that maximum.
int amount_in_box(std::int64_t amount) {
    return static_cast<int>(std::clamp<std::int64_t>(amount, 1, AUTOPLAY_MAX_AMOUNT));
}

}  // namespace

AutoplayDialog::AutoplayDialog(QWidget* parent, const AutoplaySettings& initial) : QDialog(parent) {
    const texts::AutoplayDialogTexts t = texts::autoplay_dialog();
    setWindowTitle(t.title);
    setModal(true);
    set_background(this, hex_color(style::WINDOW_BG));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 10, 14, 12);
    root->setSpacing(8);
    // Makes the dialog take the size its contents ask for, and stops the user from resizing it.
    root->setSizeConstraint(QLayout::SetFixedSize);

    auto* heading = make_label(this, t.heading, game_font("Impact", 18), Fg{style::GOLD}, Bg{style::WINDOW_BG});
    heading->setAlignment(Qt::AlignCenter);
    root->addWidget(heading);

    auto* panel = new QFrame(this);
    set_background(panel, hex_color(style::PANEL_BG));
    set_border(panel, Relief::ridge, 2);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(14, 10, 14, 12);
    col->setSpacing(6);
    const QFont section = game_font("Segoe UI", 9, true);
    const QFont body = game_font("Segoe UI", 9, true);

    col->addWidget(make_label(panel, t.spins_section, section, Fg{style::GOLD}, Bg{style::PANEL_BG}));
    auto* choices = new QHBoxLayout;
    choices->setSpacing(6);
    QStringList choice_texts;
    for (int n : AUTOPLAY_SPIN_CHOICES) choice_texts << texts::spins_choice(n);
    // The loop index also places each button in spin_buttons_, which show_spin_choice walks by the
    // same index.
    for (std::size_t i = 0; i < AUTOPLAY_SPIN_CHOICES.size(); ++i) {
        auto* b = new GameButton(choice_texts[static_cast<qsizetype>(i)], panel);
        b->setObjectName(QStringLiteral("autoplay_spins_%1").arg(AUTOPLAY_SPIN_CHOICES[i]));
        b->setFont(game_font("Segoe UI", 10, true));
        b->set_relief_width(2);
        b->set_size_in_chars(5, 1, choice_texts);
        // Read as a choice: "25 spins", checked when chosen.
        b->setCheckable(true);
        b->setAccessibleName(texts::spins_choice_spoken(AUTOPLAY_SPIN_CHOICES[i]));
        const int n = AUTOPLAY_SPIN_CHOICES[i];
        // Each button carries its own count in the lambda; a click sets spins_ and recolours the
        // whole row.
        QObject::connect(b, &QPushButton::clicked, this, [this, n] { choose_spins(n); });
        choices->addWidget(b);
        spin_buttons_[i] = b;
    }
    choices->addStretch(1);
    col->addLayout(choices);
    col->addSpacing(6);

    col->addWidget(make_label(panel, t.stop_section, section, Fg{style::GOLD}, Bg{style::PANEL_BG}));
    bonus_ = new QCheckBox(t.on_bonus, panel);
    bonus_->setObjectName(QStringLiteral("autoplay_stop_bonus"));
    bonus_->setFont(body);
    style::use_field_colors(bonus_);
    bonus_->setChecked(initial.stop_on_bonus);
    col->addWidget(bonus_);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(0, 1);
    struct Row {
        QString text;
        const char* name;
        AmountCondition initial;
    };
    // The order of these rows fixes the indices in conditions_, which settings() reads back as 0
    // for win, 1 for balance and 2 for loss.
    const std::array<Row, 3> rows{{
        {t.win_reaches, "win", initial.stop_on_win},
        {t.balance_below, "balance", initial.stop_below_balance},
        {t.loss_reaches, "loss", initial.stop_on_loss},
    }};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i);
        auto* box = new QCheckBox(rows[i].text, panel);
        box->setObjectName(QStringLiteral("autoplay_stop_%1").arg(QLatin1String(rows[i].name)));
        box->setFont(body);
        style::use_field_colors(box);
        auto* amount = new AmountBox(panel);
        amount->setObjectName(QStringLiteral("autoplay_amount_%1").arg(QLatin1String(rows[i].name)));
        amount->setFont(game_font("Consolas", 10, true));
        style::use_field_colors(amount);
        // The range starts at 1, like amount_in_box, so value() reads back at least 1.
        amount->setRange(1, AUTOPLAY_MAX_AMOUNT);
        amount->setSingleStep(50);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        amount->setButtonSymbols(QAbstractSpinBox::NoButtons);
        amount->setMinimumWidth(14 * char_width_px(amount->font()));
        amount->setAccessibleName(texts::amount_spoken(rows[i].text));
        amount->setValue(amount_in_box(rows[i].initial.amount));
        amount->setEnabled(rows[i].initial.on);
        box->setChecked(rows[i].initial.on);
        // Connected after the first setChecked, so filling the dialog does not move the focus.
        // From then on, ticking a box enables its amount and puts the cursor in it with the text
        // selected, ready to type over.
        QObject::connect(box, &QCheckBox::toggled, amount, [amount](bool on) {
            amount->setEnabled(on);
            if (on) {
                amount->setFocus();
                amount->selectAll();
            }
        });
        grid->addWidget(box, r, 0);
        grid->addWidget(amount, r, 1);
        grid->addWidget(make_label(panel, t.credits, body, Fg{style::SOFT_GREEN}, Bg{style::PANEL_BG}), r, 2);
        conditions_[i] = {box, amount};
    }
    col->addLayout(grid);
    root->addWidget(panel);

    auto* note = make_label(this, t.note,
                            game_font("Segoe UI", 8, true), Fg{style::SOFT_GREEN}, Bg{style::WINDOW_BG});
    note->setAlignment(Qt::AlignCenter);
    root->addWidget(note);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    cancel_ = new GameButton(t.cancel, this);
    cancel_->setObjectName(QStringLiteral("autoplay_cancel"));
    cancel_->setFont(game_font("Segoe UI", 10, true));
    cancel_->set_colors(Fg{style::WHITE}, Bg{style::CLOSE_BUTTON});
    cancel_->set_relief_width(2);
    cancel_->set_size_in_chars(10, 2);
    start_ = new GameButton(t.start, this);
    start_->setObjectName(QStringLiteral("autoplay_start"));
    start_->setFont(game_font("Segoe UI", 10, true));
    start_->set_colors(Fg{style::BLACK}, Bg{style::START_GREEN});
    start_->set_pressed_background(hex_color(style::START_GREEN_PRESSED));
    start_->set_relief_width(2);
    start_->set_size_in_chars(14, 2);
    QObject::connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    QObject::connect(start_, &QPushButton::clicked, this, [this] { accept(); });
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(start_);
    root->addLayout(buttons);

    // Called last because show_spin_choice touches every spin button, so they must all exist.
    choose_spins(initial.spins);
    // Escape cancels (as the dialog does anyway); Ctrl+W too.
    close_on_escape(this);
}

// A count that is not among AUTOPLAY_SPIN_CHOICES is replaced by the first choice, so spins_
// always matches one of the buttons.
void AutoplayDialog::choose_spins(int spins) {
    const auto* it = std::find(AUTOPLAY_SPIN_CHOICES.begin(), AUTOPLAY_SPIN_CHOICES.end(), spins);
    spins_ = it != AUTOPLAY_SPIN_CHOICES.end() ? spins : AUTOPLAY_SPIN_CHOICES.front();
    show_spin_choice();
}

// The chosen button turns gold with black text and is checked, and the others turn plain with
// white text, so the colours and the checked state that screen readers read agree.
void AutoplayDialog::show_spin_choice() {
    for (std::size_t i = 0; i < AUTOPLAY_SPIN_CHOICES.size(); ++i) {
        const bool chosen = AUTOPLAY_SPIN_CHOICES[i] == spins_;
        spin_buttons_[i]->set_colors(Fg{chosen ? style::BLACK : style::WHITE}, Bg{chosen ? style::GOLD : style::PLAIN_BUTTON});
        spin_buttons_[i]->set_pressed_background(hex_color(chosen ? style::GOLD_PRESSED : style::CHOICE_PRESSED));
        spin_buttons_[i]->setChecked(chosen);
    }
}

AutoplaySettings AutoplayDialog::settings() const {
    AutoplaySettings s;
    s.spins = spins_;
    s.stop_on_bonus = bonus_->isChecked();
    const auto read = [](const Condition& c) { return AmountCondition{c.box->isChecked(), c.amount->value()}; };
    s.stop_on_win = read(conditions_[0]);
    s.stop_below_balance = read(conditions_[1]);
    s.stop_on_loss = read(conditions_[2]);
    return s;
}

void AutoplayDialog::keyPressEvent(QKeyEvent* event) {
    // Enter starts from anywhere in the dialog but its buttons, which take it as their own click.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Enter can arrive while an amount box still holds typed text it has not taken in;
        // interpretText commits that text, so settings() reads what is shown.
        for (const Condition& c : conditions_) c.amount->interpretText();
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// With a parent, the dialog is sized first so that its width and height are final, then centred
// over the parent's frame; without one it keeps the toolkit's placement. A cancelled or closed
// dialog gives nullopt.
std::optional<AutoplaySettings> ask_autoplay_settings(QWidget* parent, const AutoplaySettings& initial) {
    AutoplayDialog dialog(parent, initial);
    if (parent != nullptr) {
        dialog.adjustSize();
        const QRect frame = parent->geometry();
        const WindowPosition at =
            centred_over(frame.x(), frame.y(), frame.width(), frame.height(), dialog.width(), dialog.height());
        dialog.move(at.x, at.y);
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.settings();
}

}  // namespace slot
