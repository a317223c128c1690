#include "slot_sim/html_report.h"

#include <cctype>

#include "engine/number_text.h"
#include "sim/reference_law.h"
#include "slot_sim/exact_table.h"
#include "slot_sim/markup_text.h"

namespace slot {

namespace {

// An id for links within the page: "classic-95".
std::string anchor(const ComboSheet& s) {
    std::string a;
    for (char ch : s.mode) a += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return a + "-" + std::to_string(s.target_rtp);
}

constexpr std::string_view STYLE = R"(
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; font-size: 13px; color: #111;
       margin: 24px auto; max-width: 1420px; padding: 0 12px; }
h1 { font-size: 22px; margin: 0 0 6px; }
h2 { font-size: 17px; margin: 28px 0 8px; border-bottom: 2px solid #333; padding-bottom: 3px; }
h3 { font-size: 14px; margin: 16px 0 4px; }
p.note { color: #555; margin: 2px 0 10px; font-size: 12px; }
ul.sources { margin: 4px 0 12px 18px; padding: 0; }
table { border-collapse: collapse; margin: 4px 0; }
th, td { border: 1px solid #ccc; padding: 2px 7px; }
th { background: #eef1f5; text-align: left; font-weight: bold; }
td.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.sim { background: #f7fbf4; }
td.label { white-space: nowrap; }
div.wide { overflow-x: auto; }
table.summary td, table.summary th { font-size: 11px; padding: 1px 5px; }
li.agrees { color: #176b1f; } li.misses { color: #b00020; font-weight: bold; } li.open { color: #555; }
div.tables { display: flex; flex-wrap: wrap; gap: 6px 26px; align-items: flex-start; }
div.tables > div { break-inside: avoid; }
section.combo { break-before: page; }
svg { max-width: 100%; height: auto; }
code { font-size: 12px; }
@media print {
  body { margin: 0; max-width: none; font-size: 10px; }
  h2 { font-size: 14px; }
  div.wide { overflow: visible; }
  table.summary td, table.summary th { font-size: 7px; padding: 0 2px; }
  .pictures { break-before: page; }
}
)";

void table_html(std::string& out, const SheetTable& t, bool simulated) {
    out += "<div><h3>" + markup_text(t.title) + "</h3>\n<table>\n<tr><th>" + markup_text(t.label_heading) + "</th>";
    for (const std::string& c : t.columns) {
        out += "<th>" + markup_text(c) + (simulated ? " (exact)" : "") + "</th>";
        if (simulated) out += "<th>simulated ± std err</th>";
    }
    out += "</tr>\n";
    for (const SheetRow& r : t.rows) {
        out += "<tr><td class=\"label\">" + markup_text(r.label) + "</td>";
        for (const Figure& f : r.cells) {
            out += "<td class=\"num\">" + markup_text(figure_text(f, false, false)) + "</td>";
            if (simulated) out += "<td class=\"num sim\">" + markup_text(figure_text(f, true, true)) + "</td>";
        }
        out += "</tr>\n";
    }
    out += "</table>\n";
    if (!t.note.empty()) out += "<p class=\"note\">" + markup_text(t.note) + "</p>\n";
    out += "</div>\n";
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
            const bool misses = a.find("does not agree") != std::string::npos;
            const bool open = a.find("nothing to judge") != std::string::npos;
            out += std::string("<li class=\"") + (misses ? "misses" : open ? "open" : "agrees") + "\">" + markup_text(a) + "</li>\n";
        }
        out += "</ul>\n";
    }

    // The exact table of the chosen combos, as slot-sim --exact prints it.
    out += "<h2>Exact figures of the chosen combos</h2>\n<div class=\"wide\"><table class=\"summary\">\n<tr>";
    for (std::string_view h : EXACT_HEADINGS) out += "<th>" + markup_text(h) + "</th>";
    out += "</tr>\n";
    for (const ExactComboResult& e : in.exact) {
        out += "<tr>";
        const ExactRowTexts row = exact_row_texts(e, in.spins);
        for (std::size_t i = 0; i < row.size(); ++i) out += std::string(i < 2 ? "<td>" : "<td class=\"num\">") + markup_text(row[i]) + "</td>";
        out += "</tr>\n";
    }
    out += "</table></div>\n<p class=\"note\">Coin In and Coin Out for " + markup_text(grouped_text(in.spins)) +
           " base spins per combo at bet 50; \"Exact RTP\" is the simulation's counting, \"Game RTP\" what the game pays.</p>\n";
    out += "<p>Combos: ";
    for (std::size_t i = 0; i < in.sheets.size(); ++i) {
        if (i > 0) out += " · ";
        out += "<a href=\"#" + anchor(in.sheets[i]) + "\">" + markup_text(in.sheets[i].mode + " " + std::to_string(in.sheets[i].target_rtp) + "%") + "</a>";
    }
    out += "</p>\n";

    if (!in.pictures_svg.empty()) {
        out += "<section class=\"pictures\"><h2>Win distribution and RTP convergence</h2>\n";
        // The SVG document without its XML header, inline.
        out += in.pictures_svg;
        out += "<p class=\"note\">Points: simulated shares with 95% bars (a share of 0 is drawn as its 95% upper bound "
               "3/n); dashed lines: the exact share of the base grid alone; the band: where 95% of runs' actual minus "
               "exact RTP fall (from the reference law up to " + grouped_text(reference_law_spins() / REFERENCE_SPAN) +
               " spins, skewness-corrected beyond); grey: too few spins to judge.</p></section>\n";
    }

    for (const ComboSheet& s : in.sheets) {
        bool simulated = false;
        for (const SheetTable& t : s.tables)
            for (const SheetRow& r : t.rows)
                for (const Figure& f : r.cells) simulated |= f.has_simulated();
        out += "<section class=\"combo\" id=\"" + anchor(s) + "\"><h2>" + markup_text(s.heading) + "</h2>\n";
        if (!s.verdicts.empty()) {
            out += "<ul>\n";
            for (const SheetVerdict& v : s.verdicts) {
                const char* cls = !v.holds ? "open" : *v.holds ? "agrees" : "misses";
                out += std::string("<li class=\"") + cls + "\">" + markup_text(v.text) + "</li>\n";
            }
            out += "</ul>\n";
        }
        out += "<div class=\"tables\">\n";
        for (const SheetTable& t : s.tables) table_html(out, t, simulated);
        out += "</div></section>\n";
    }
    out += "</body>\n</html>\n";
    return out;
}

}  // namespace slot
