// Saves screenshots of the simulator, pay table and keys windows built from fixed figures (offscreen),
// so that two builds can be compared picture for picture: window_shots [output directory,
// default /tmp]. Touches no stats file and runs no simulation.
#include <QApplication>
#include <QTreeWidgetItem>
#include <string>
#include <tuple>

#include "engine/pricing.h"
#include "sim/sim_report.h"
#include "engine/symbols.h"
#include "ui/game_actions.h"
#include "ui/keys_window.h"
#include "ui/paytable_window.h"
#include "tests/ui/window_widgets.h"
#include "ui/simulator_window.h"
#include "tools/shots/shot_app.h"

namespace {

// The pay table's figures for a combo at a bet, with made-up audit sums.
slot::PaytableFigures figures(slot::Combo combo, int bet) {
    // The pay table is filled from the real pricing functions, while the audit sums, balances and
    // spin count are fixed figures.
    slot::PaytableFigures f;
    f.vol_idx = combo.mode();
    f.mode = std::string(combo.mode_name());
    f.current_rtp = combo.rtp();
    f.bet_amount = bet;
    // Relative to a 50 bet: 1.0 at 50 and 10.0 at 500.
    f.scale = bet / 50.0;
    f.effective_factor = slot::effective_factor(combo);
    f.max_jackpot = slot::max_jackpot(bet, combo);
    f.m_in = 1'234'550;
    f.m_out = 1'187'321;
    f.act_rtp = 96.1743;
    f.cost = slot::bonus_price(bet, combo);
    for (std::size_t i = 0; i < slot::REGULAR_SYMBOLS.size(); ++i) {
        for (int len = 2; len <= 5; ++len) {
            // Column len - 2 holds length len, so lengths 2 to 5 land in columns 0 to 3. A length
            // without a line pay keeps the default entry.
            if (slot::has_line_pay(slot::REGULAR_SYMBOLS[i], len))
                f.pays[i][static_cast<std::size_t>(len - 2)] =
                    slot::scaled_pay(slot::line_pay(slot::REGULAR_SYMBOLS[i], len), bet, combo);
        }
    }
    f.scat_pay_3 = slot::scaled_pay(slot::scatter_pay_base(3), bet, combo);
    f.scat_pay_4 = slot::scaled_pay(slot::scatter_pay_base(4), bet, combo);
    f.scat_pay_5 = slot::scaled_pay(slot::scatter_pay_base(5), bet, combo);
    f.scat_pay_retrigger = slot::scaled_pay(slot::scatter_pay_bonus(2), bet, combo);
    f.wild_desc = std::string(slot::wild_desc(combo.mode()));
    f.banked_balance = 25'000;
    f.saved_bonus_bank = 1'250;
    f.spins_without_bonus = 42;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const slot::shots::ShotApp shots(argc, argv);

    // Deleting on close is turned off, so the explicit delete further down is the one place the
    // window is freed.
    auto* sim = new slot::SimulatorWindow(nullptr, slot::SimulatorServices{});
    sim->setAttribute(Qt::WA_DeleteOnClose, false);
    sim->show();
    // Each later save sits left of && ok, so it still runs after an earlier failure and every
    // picture is attempted.
    bool ok = shots.save(*sim, "window_sim_idle.png");
    // Every combo's row as a run would leave it (the rows of a fixed, made-up result per combo).
    for (int mode = 0; mode < slot::MODE_COUNT; ++mode) {
        for (int rtp : slot::RTP_OPTIONS) {
            // The made-up run has coin in 2,500,000 and actual RTP equal to the target minus 0.37
            // per mode index. Mode 1 at 95 gives 94.63 % and coin out 2,365,750.
            const slot::ComboResult r{slot::VOLATILITY_MODES[static_cast<std::size_t>(mode)], rtp, 2'500'000,
                                      2'500'000 * (rtp - 0.37 * mode) / 100.0, rtp - 0.37 * mode};
            const slot::SimRowTexts row = slot::sim_row_texts(r);
            auto* item = new QTreeWidgetItem;
            for (std::size_t c = 0; c < row.size(); ++c) {
                item->setText(static_cast<int>(c), QString::fromStdString(row[c]));
                // The horizontal alignment comes from the column's own setting, always centred
                // vertically.
                item->setTextAlignment(static_cast<int>(c), slot::SIM_COLUMNS[c].align | Qt::AlignVCenter);
            }
            slot::testing::widgets(*sim).tree->addTopLevelItem(item);
        }
    }
    slot::testing::widgets(*sim).lbl_sim_status->set_text(QStringLiteral("Simulating VOLATILE @ 88% (13/36)..."));
    ok = shots.save(*sim, "window_sim_rows.png") && ok;
    // Scrolling to the bottom shows the last rows for the second shot.
    slot::testing::widgets(*sim).tree->scrollToBottom();
    ok = shots.save(*sim, "window_sim_rows_end.png") && ok;
    delete sim;

    // Two pay tables: mode 0 at 95 with bet 50, and mode 2 at 99 with bet 500.
    for (const auto& [combo, bet, name] : {std::tuple{slot::Combo{0, 95}, 50, "window_paytable.png"},
                                          std::tuple{slot::Combo{2, 99}, 500, "window_paytable_extreme.png"}}) {
        slot::PaytableWindow w(slot::paytable_content(figures(combo, bet)), nullptr, "https://example.invalid/",
                               nullptr);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.resize(slot::PAYTABLE_WIDTH, slot::PAYTABLE_HEIGHT);
        w.show();
        ok = shots.save(w, name) && ok;
        // The scroll bar is moved to its end for the second picture of the same table.
        slot::testing::widgets(w).scrollbar->setValue(slot::testing::widgets(w).scrollbar->maximum());
        // "_end" goes before the last four characters, so "window_paytable.png" becomes
        // "window_paytable_end.png".
        ok = shots.save(w, (std::string(name).insert(std::string(name).size() - 4, "_end")).c_str()) && ok;
    }
    {
        const slot::GameActions actions(nullptr, {});
        slot::KeysWindow keys(nullptr, actions.key_rows());
        keys.setAttribute(Qt::WA_DeleteOnClose, false);
        keys.show();
        ok = shots.save(keys, "window_keys.png") && ok;
    }
    // The exit status is 1 if any picture could not be saved.
    return ok ? 0 : 1;
}
