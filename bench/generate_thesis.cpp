// quorvane-gen-thesis PARAGRAPHS styled|field OUT.docx
#include "thesis_builder.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: quorvane-gen-thesis PARAGRAPHS styled|field OUT.docx\n");
        return 2;
    }
    const int n = QString::fromLocal8Bit(argv[1]).toInt();
    const bool field = QString::fromLocal8Bit(argv[2]) == QLatin1String("field");
    QFile out(QString::fromLocal8Bit(argv[3]));
    if (n <= 0 || !out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "quorvane-gen-thesis: bad arguments\n");
        return 2;
    }
    out.write(bench::build_thesis(n, field ? bench::TocKind::Field : bench::TocKind::Styled));
    return 0;
}
