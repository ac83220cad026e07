// quorvane-gen-thesis PARAGRAPHS styled|field [rich|text [SEED]] OUT.docx
#include "thesis_builder.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4 || argc > 6) {
        std::fprintf(stderr, "usage: quorvane-gen-thesis PARAGRAPHS styled|field [rich|text [SEED]] OUT.docx\n");
        return 2;
    }
    // Text that is no number becomes 0 here and fails the n <= 0 test below.
    const int n = QString::fromLocal8Bit(argv[1]).toInt();
    const bool field = QString::fromLocal8Bit(argv[2]) == QLatin1String("field");
    const QString shape = argc >= 5 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("rich");
    // Theses of one shape with other texts (the documents of a merge).
    bool seed_ok = true;
    const unsigned seed = argc == 6 ? QString::fromLocal8Bit(argv[4]).toUInt(&seed_ok) : 1;
    // The output path is the last argument whichever optional ones are given: argv[3] without
    // them, argv[4] after a shape, argv[5] after a seed too.
    QFile out(QString::fromLocal8Bit(argv[argc - 1]));
    // Opening comes last in this chain because WriteOnly truncates: with a bad count, seed or
    // shape the || stops earlier and an existing file keeps its contents.
    if (n <= 0 || !seed_ok || (shape != QLatin1String("rich") && shape != QLatin1String("text")) ||
        !out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "quorvane-gen-thesis: bad arguments\n");
        return 2;
    }
    out.write(bench::build_thesis(n, field ? bench::TocKind::Field : bench::TocKind::Styled, seed,
                                  shape == QLatin1String("text") ? bench::BodyShape::Text : bench::BodyShape::Rich));
    return 0;
}
