/*
 * Builds the PAR sheet as one HTML string, appending to a single buffer in page order with the
 * stylesheet inline. html_report writes the head and sources, colours the agreement lines by their
 * wording, adds two summary tables cut from exact_row_texts, links to each combo, the inline
 * pictures, then one section per combo. Each section's tables go through table_html, and its
 * verdicts through verdicts_html at the place verdicts_before names. Titles, labels, figures and
 * notes are escaped with markup_text; the SVG and the anchor ids go in as they are.
 */
#include "slot_sim/html_report.h"

#include <array>
#include <cctype>
#include <span>

#include "engine/number_text.h"
#include "sim/reference_law.h"
#include "slot_sim/exact_table.h"
#include "slot_sim/markup_text.h"

namespace slot {

namespace {

// An id for links within the page: "classic-95".
std::string anchor(const ComboSheet& s) {
    // Only the case of letters changes; blanks and other characters stay. The section ids and the
    // link targets both come from this function, so they always match.
    std::string a;
    for (char ch : s.mode) a += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return a + "-" + std::to_string(s.target_rtp);
}

// Fits a 1,200-px window and an A4 page: a table wider than its column scrolls in its own box on
// screen; notes and titles wrap at their table's width (width 0, min-width 100 %: they never widen
// it); print takes smaller type, lets every box show whole and starts each combo on a new page.
constexpr std::string_view STYLE = R"(
*, *::before, *::after { box-sizing: border-box; }
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; font-size: 13px; color: #111;
       margin: 0 auto; max-width: 1200px; padding: 16px 20px; }
h1 { font-size: 22px; margin: 0 0 6px; }
h2 { font-size: 17px; margin: 28px 0 8px; border-bottom: 2px solid #333; padding-bottom: 3px; }
h3 { font-size: 14px; margin: 16px 0 4px; }
p, li { overflow-wrap: break-word; }
p.note { color: #555; margin: 2px 0 10px; font-size: 12px; }
ul { margin: 4px 0 12px 18px; padding: 0; }
code { font-size: 12px; overflow-wrap: anywhere; }
div.scroll { max-width: 100%; overflow-x: auto; }
table { border-collapse: collapse; margin: 4px 0; }
th, td { border: 1px solid #ccc; padding: 2px 7px; }
th { background: #eef1f5; text-align: left; font-weight: bold; vertical-align: bottom; }
td.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.sim { background: #f7fbf4; }
td.sim span.spread { display: block; color: #555; font-size: 11px; }
td.label, td.unit { white-space: nowrap; }
td.part { padding-left: 20px; }
table.summary td, table.summary th { font-size: 11px; padding: 1px 5px; }
li.agrees { color: #176b1f; } li.misses { color: #b00020; font-weight: bold; } li.open { color: #555; }
div.tables { display: flex; flex-wrap: wrap; gap: 6px 26px; align-items: flex-start; }
div.tables > div { min-width: 0; max-width: 100%; break-inside: avoid; }
div.tables > div.verdicts { flex-basis: 100%; }
div.tables > div > h3, div.tables > div > p.note { width: 0; min-width: 100%; }
svg { max-width: 100%; height: auto; }
@page { size: A4; margin: 12mm 10mm; }
@media print {
  body { max-width: none; padding: 0; font-size: 9px; }
  h1 { font-size: 16px; } h2 { font-size: 13px; margin-top: 12px; } h3 { font-size: 10px; margin-top: 8px; }
  h2, h3 { break-after: avoid; }
  p.note, code { font-size: 8px; }
  div.scroll { overflow: visible; }
  th, td { font-size: 8px; padding: 1px 3px; }
  td.sim span.spread { font-size: 7px; }
  table.summary td, table.summary th { font-size: 7px; padding: 1px 2px; }
  tr { break-inside: avoid; }
  div.tables { gap: 2px 14px; }
  div.tables > div.long { break-inside: auto; }
  section.combo, .pictures { break-before: page; }
}
)";

// A table of a sheet: exact figures, and simulated ones beside them where the table has any (the
// spread on a line of its own); the units in a column of their own where the table has one.
void table_html(std::string& out, const SheetTable& t) {
    // In a simulated table each exact column is followed by a simulated one, so the heading row
    // has twice as many figure columns.
    const bool simulated = has_simulated(t);
    // A long table may run on over a page break when printed; a short one stays whole.
    out += std::string(t.rows.size() > 16 ? "<div class=\"long\">" : "<div>") + "<h3>" + markup_text(t.title) +
           "</h3>\n<div class=\"scroll\"><table>\n<thead><tr><th>" + markup_text(t.label_heading) + "</th>";
    // With a unit column, a simulated table heads its columns only "Exact" and "Simulated" and
    // drops the column name. Without a unit column, the name gets " (exact)" and is followed by a
    // lowercase "simulated" column.
    for (const std::string& c : t.columns) {
        if (t.unit_column) out += simulated ? "<th>Exact</th><th>Simulated</th>" : "<th>" + markup_text(c) + "</th>";
        else out += "<th>" + markup_text(c) + (simulated ? " (exact)</th><th>simulated</th>" : "</th>");
    }
    if (t.unit_column) out += "<th>Unit</th>";
    out += "</tr></thead>\n<tbody>\n";
    for (const SheetRow& r : t.rows) {
        // A label indented in the text sheet is a part of the row above it: indented here too.
        const std::size_t indent = r.label.find_first_not_of(' ');
        // An empty or all-blank label gives npos and is shown unchanged. Only a label with leading
        // blanks and some text counts as a part; its blanks are dropped because the part class
        // indents it.
        const bool part = indent != std::string::npos && indent > 0;
        out += std::string("<tr><td class=\"label") + (part ? " part" : "") + "\">" +
               markup_text(part ? r.label.substr(indent) : r.label) + "</td>";
        for (const Figure& f : r.cells) {
            // Each cell adds one exact td, plus one simulated td in a simulated table, so the
            // row's cell count matches the heading cells above.
            out += "<td class=\"num\">" + markup_text(figure_text(f, false, false, t.unit_column)) + "</td>";
            if (!simulated) continue;
            const SimulatedText st = simulated_text(f, t.unit_column);
            out += "<td class=\"num sim\">" + markup_text(st.value);
            // The spread goes in its own span, which the stylesheet shows on a line of its own. A
            // dagger follows it when error_exceeds is set, and the note from error_mark_note under
            // the table goes with it.
            if (!st.spread.empty()) out += "<span class=\"spread\">" + markup_text(st.spread) + (st.error_exceeds ? " †" : "") + "</span>";
            out += "</td>";
        }
        // The unit comes from the row's first cell alone. A row without cells still gets an empty
        // unit cell, so the column count stays the same.
        if (t.unit_column) out += "<td class=\"unit\">" + markup_text(r.cells.empty() ? std::string() : unit_text(r.cells.front())) + "</td>";
        out += "</tr>\n";
    }
    out += "</tbody></table></div>\n";
    if (!t.note.empty()) out += "<p class=\"note\">" + markup_text(t.note) + "</p>\n";
    if (const std::string mark = error_mark_note(t); !mark.empty()) out += "<p class=\"note\">" + markup_text(mark) + "</p>\n";
    out += "</div>\n";
}

void verdicts_html(std::string& out, std::span<const SheetVerdict> verdicts) {
    out += "<div class=\"verdicts\"><h3>Judgement of the run</h3>\n<ul>\n";
    for (const SheetVerdict& v : verdicts) {
        // holds is tested for presence before it is dereferenced: an absent value gives open
        // (grey), true gives agrees and false gives misses, matching the li classes in STYLE.
        const char* cls = !v.holds ? "open" : *v.holds ? "agrees" : "misses";
        out += std::string("<li class=\"") + cls + "\">" + markup_text(v.text) + "</li>\n";
    }
    out += "</ul></div>\n";
}

// The exact table of the chosen combos in two parts, as the game pays first; each part's columns
// are those of slot-sim --exact, some under a plainer heading.
struct SummaryColumn {
    // This is an index into the texts of exact_row_texts, so it must be below EXACT_COLUMN_COUNT
    // and follow EXACT_HEADINGS. For example, field 8 is "Game RTP", shown here as "RTP as the
    // game pays".
    std::size_t field;        // in EXACT_HEADINGS
    std::string_view heading;
};
constexpr std::array<SummaryColumn, 10> GAME_COLUMNS{{{0, "Mode"}, {1, "Target RTP"}, {8, "RTP as the game pays"},
                                                     {9, "Line wins"}, {6, "Scatters"}, {10, "Free games"},
                                                     {14, "Free games per bonus"}, {12, "Hit rate"}, {11, "Trigger"},
                                                     {15, "Bought bonus return"}}};
// Fields 0 and 1 appear in both parts so each table names its combos. Only this part carries the
// coin columns (2, 3) and the spread columns (16 to 20).
constexpr std::array<SummaryColumn, 14> CROSS_COLUMNS{{{0, "Mode"}, {1, "Target RTP"}, {2, "Coin In"}, {3, "Coin Out"},
                                                      {4, "RTP as the simulation counts"}, {5, "Line wins"}, {6, "Scatters"},
                                                      {7, "Free games"}, {13, "Free games per bonus"}, {16, "SD/Spin"},
                                                      {17, "Vol 90%"}, {18, "Spins +-0.1"}, {19, "Spins +-0.5"},
                                                      {20, "Spins +-1"}}};

void summary_html(std::string& out, std::span<const ExactComboResult> exact, std::int64_t spins,
                  std::span<const SummaryColumn> columns) {
    out += "<div class=\"scroll\"><table class=\"summary\">\n<thead><tr>";
    for (const SummaryColumn& c : columns) out += "<th>" + markup_text(c.heading) + "</th>";
    out += "</tr></thead>\n<tbody>\n";
    for (const ExactComboResult& e : exact) {
        const ExactRowTexts row = exact_row_texts(e, spins);
        out += "<tr>";
        // The full 21-text row is formatted for each combo, and only the chosen fields are
        // written. Mode and target RTP (fields 0 and 1) are plain cells; the rest are
        // right-aligned num cells.
        for (const SummaryColumn& c : columns)
            out += std::string(c.field < 2 ? "<td>" : "<td class=\"num\">") + markup_text(row[c.field]) + "</td>";
        out += "</tr>\n";
    }
    out += "</tbody></table></div>\n";
}

}  // namespace

std::string html_report(const ReportInputs& in) {
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>PAR sheet: slot-sim " +
                      markup_text(in.version) + "</title>\n<style>" + std::string(STYLE) + "</style>\n</head>\n<body>\n";
    out += "<h1>PAR sheet of the table-tennis slot machine</h1>\n";
    out += "<p class=\"note\">Made by slot-sim " + markup_text(in.version) + ": <code>" + markup_text(in.command_line) + "</code></p>\n";
    out += "<h2>Sources of the figures</h2>\n<ul class=\"sources\">\n";
    for (const std::string& s : in.sources) out += "<li>" + markup_text(s) + "</li>\n";
    out += "</ul>\n";
    if (!in.agreements.empty()) {
        out += "<h2>Judgement of the runs</h2>\n<ul>\n";
        for (const std::string& a : in.agreements) {
            // The class depends on these exact phrases. A line containing "does not agree" is
            // misses even if it also says "nothing to judge"; "nothing to judge" alone gives open,
            // and anything else counts as agrees.
            const bool misses = a.find("does not agree") != std::string::npos;
            const bool open = a.find("nothing to judge") != std::string::npos;
            out += std::string("<li class=\"") + (misses ? "misses" : open ? "open" : "agrees") + "\">" + markup_text(a) + "</li>\n";
        }
        out += "</ul>\n";
    }

    // The exact table of the chosen combos, as slot-sim --exact prints it, in two parts.
    out += "<h2>Exact figures of the chosen combos</h2>\n<h3>As the game pays</h3>\n";
    // Both summary tables reformat every combo from in.exact and in.spins; spins only shows in the
    // cross-check's coin columns.
    summary_html(out, in.exact, in.spins, GAME_COLUMNS);
    out += "<p class=\"note\">Per cent of the bet per base spin at bet 50: a spin that triggers the bonus pays its scatter "
           "pay and its free games, a free game that retriggers is not counted down; the bought bonus's return is per "
           "cent of its price.</p>\n";
    out += "<h3>Cross-check: as the simulation counts, and the spread of a spin</h3>\n";
    summary_html(out, in.exact, in.spins, CROSS_COLUMNS);
    out += "<p class=\"note\">The simulation (the simulator window and slot-sim's runs) counts a triggering spin whole and "
           "counts down every free game played; Coin In and Coin Out for " + markup_text(grouped_text(in.spins)) +
           " base spins per combo at bet 50; the SD of a spin in bets, the volatility index 1.645 SD, and the spins that "
           "pin the RTP down to +-0.1, 0.5 and 1 point at 95%.</p>\n";
    out += "<p>Combos: ";
    for (std::size_t i = 0; i < in.sheets.size(); ++i) {
        if (i > 0) out += " · ";
        out += "<a href=\"#" + anchor(in.sheets[i]) + "\">" + markup_text(in.sheets[i].mode + " " + std::to_string(in.sheets[i].target_rtp) + "%") + "</a>";
    }
    out += "</p>\n";

    // With no SVG, the whole pictures section, including its note, is left out.
    if (!in.pictures_svg.empty()) {
        out += "<section class=\"pictures\"><h2>Win distribution and RTP convergence</h2>\n";
        // The SVG document without its XML header, inline.
        out += in.pictures_svg;
        out += "<p class=\"note\">Points: simulated shares with 95% bars (a share of 0 is drawn as its 95% upper bound "
               "3/n); ";
        if (in.with_tail) out += "dashed lines: the exact share of the base grid alone; ";
        // The spin count at which the band's source changes is computed from the reference law's
        // own figures, so the note follows them without edits here.
        out += "the band: where 95% of runs' actual minus exact RTP fall (from the reference law up to " +
               grouped_text(reference_law_spins() / REFERENCE_SPAN) +
               " spins, skewness-corrected beyond); grey: too few spins to judge.</p></section>\n";
    }

    for (const ComboSheet& s : in.sheets) {
        out += "<section class=\"combo\" id=\"" + anchor(s) + "\"><h2>" + markup_text(s.heading) + "</h2>\n";
        out += "<div class=\"tables\">\n";
        // The loop runs one past the last table, so verdicts_before may equal tables.size() to put
        // the verdicts after every table; a larger value never matches, and no verdicts are
        // written. With 3 tables and verdicts_before 1, the order is table 0, the verdicts, then
        // tables 1 and 2.
        for (std::size_t i = 0; i <= s.tables.size(); ++i) {
            if (i == s.verdicts_before && !s.verdicts.empty()) verdicts_html(out, s.verdicts);
            if (i < s.tables.size()) table_html(out, s.tables[i]);
        }
        out += "</div></section>\n";
    }
    out += "</body>\n</html>\n";
    return out;
}

}  // namespace slot
