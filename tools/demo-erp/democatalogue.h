#pragma once

#include <QList>
#include <QString>

// The demo ERP's articles beyond the fixed ones: a delicatessen counter's
// everyday catalogue, forty articles per line.
namespace pesavanti::demoerp {

struct CatalogueArticle {
    int id; // ARTICULO_ID, from firstCatalogueArticleId up
    QString name;
    int lineId;
    QString saleUnit; // "KG" or "PZA"
    double listPrice; // list 42 (pesos)
    double wholesalePrice; // list 43
};

enum class CatalogueSize {
    Full, // every article
    Small, // the first articlesPerLineInSmall of each line
};

inline constexpr int articlesPerLineInSmall = 10;

QList<CatalogueArticle> demoCatalogue(CatalogueSize size);

// The main key of a catalogue or synthetic article: 1000 + its id.
QString shortKeyFor(int articleId);
// Its EAN-13: "7501", the id in 8 digits, the check digit.
QString eanFor(int articleId);

} // namespace pesavanti::demoerp
