#include "slot_sim/par_plot.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

#include "slot_sim/output_file.h"
#include "slot_sim/par_plot_common.h"

namespace slot {

bool plot_file_name_ok(std::string_view path) {
    return plot_detail::ends_with_nocase(path, ".png") || plot_detail::ends_with_nocase(path, ".svg");
}

bool plot_writes_png() { return true; }

std::string write_par_plot(const std::string& path, const PlotInputs& in) {
    if (!plot_file_name_ok(path)) return "the plot file must end in .png or .svg";
    const std::string svg = par_plot_svg(in);
    if (plot_detail::ends_with_nocase(path, ".svg")) return write_file(path, svg);

    // Text needs a GUI application; without a display, the offscreen platform serves.
    // Qt's notices about the offscreen session (runtime directory, fonts) are not slot-sim's output.
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) previous(type, context, text);
    });
    struct Restore {
        ~Restore() { qInstallMessageHandler(previous); }
    } restore;
    std::unique_ptr<QGuiApplication> app;
    // The application takes the options it reads out of argv, so they are set afresh each time;
    // both must outlive it.
    static char name[] = "slot-sim", platform_opt[] = "-platform", offscreen[] = "offscreen";
    static char* argv[4];
    static int argc;
    if (!QCoreApplication::instance()) {
        argv[0] = name;
        argv[1] = platform_opt;
        argv[2] = offscreen;
        argv[3] = nullptr;
        argc = 3;
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    const PlotSize size = par_plot_size(in);
    QSvgRenderer renderer(QByteArray::fromStdString(svg));
    if (!renderer.isValid()) return "the plot's SVG could not be rendered";
    QImage image(size.width, size.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return "the plot could not be encoded as PNG";
    return write_file(path, std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
}

}  // namespace slot
