#include "democatalogue.h"

#include "demofixtures.h"

#include <cmath>

namespace pesavanti::demoerp {

namespace {

struct LineCatalogue {
    int lineId;
    const char *saleUnit;
    double basePrice; // pesos; prices spread over basePrice .. basePrice + 19 * priceStep
    double priceStep;
    QList<const char *> names;
};

// Forty names per line. None may repeat a fixed article's name: the ERP finds
// an article by its exact name.
const QList<LineCatalogue> &lineCatalogues()
{
    static const QList<LineCatalogue> catalogues {
        {quesos.id,
         "KG",
         120.0,
         12.5,
         {"Queso Oaxaca",    "Queso panela",     "Queso manchego",   "Queso chihuahua",
          "Queso asadero",   "Queso cotija",     "Queso añejo",      "Queso fresco",
          "Queso de cabra",  "Queso crema",      "Requesón",         "Queso gouda",
          "Queso edam",      "Queso gruyère",    "Queso emmental",   "Queso parmesano",
          "Queso provolone", "Queso mozzarella", "Queso brie",       "Queso camembert",
          "Queso roquefort", "Queso cheddar",    "Queso havarti",    "Queso tetilla",
          "Queso idiazábal", "Queso de bola",    "Queso cabrales",   "Queso feta",
          "Queso ricotta",   "Queso mascarpone", "Queso gorgonzola", "Queso pecorino",
          "Queso raclette",  "Queso tilsit",     "Queso port salut", "Queso doble crema",
          "Queso jack",      "Queso colby",      "Queso de hebra",   "Queso ranchero"}},
        {carnesFrias.id,
         "KG",
         90.0,
         15.0,
         {"Jamón de pierna",
          "Jamón de pavo",
          "Jamón serrano",
          "Jamón York",
          "Jamón virginia",
          "Jamón cocido",
          "Pechuga de pavo",
          "Pechuga de pavo ahumada",
          "Salami italiano",
          "Salami de pavo",
          "Pepperoni",
          "Chorizo español",
          "Chorizo de Pamplona",
          "Salchichón",
          "Mortadela",
          "Mortadela con aceitunas",
          "Queso de puerco",
          "Lomo canadiense",
          "Tocino ahumado",
          "Tocino de pavo",
          "Pastrami",
          "Roast beef",
          "Salchicha viena",
          "Salchicha de pavo",
          "Salchicha para asar",
          "Longaniza",
          "Cecina",
          "Chistorra",
          "Lomo embuchado",
          "Fuet",
          "Sobrasada",
          "Coppa",
          "Prosciutto",
          "Paté de hígado",
          "Paté de pato",
          "Butifarra",
          "Morcilla de Burgos",
          "Cabeza de lomo",
          "Jamón ahumado",
          "Salami húngaro"}},
        {frutas.id,
         "KG",
         18.0,
         3.5,
         {"Manzana roja",
          "Manzana verde",
          "Manzana amarilla",
          "Pera de agua",
          "Pera Bosc",
          "Plátano tabasco",
          "Plátano macho",
          "Plátano dominico",
          "Naranja Valencia",
          "Naranja ombligo",
          "Mandarina",
          "Toronja",
          "Limón sin semilla",
          "Limón agrio",
          "Mango manila",
          "Mango Tommy",
          "Papaya maradol",
          "Piña miel",
          "Sandía",
          "Melón chino",
          "Uva verde sin semilla",
          "Uva roja",
          "Fresa",
          "Zarzamora",
          "Frambuesa",
          "Arándano",
          "Guayaba",
          "Kiwi",
          "Durazno",
          "Ciruela roja",
          "Chabacano",
          "Granada",
          "Tuna verde",
          "Pitahaya",
          "Mamey",
          "Guanábana",
          "Lima",
          "Coco",
          "Higo",
          "Tejocote"}},
        {granel.id,
         "KG",
         22.0,
         4.0,
         {"Frijol pinto a granel",
          "Frijol bayo a granel",
          "Frijol flor de mayo a granel",
          "Frijol peruano a granel",
          "Arroz blanco a granel",
          "Arroz integral a granel",
          "Arroz morelos a granel",
          "Lenteja a granel",
          "Garbanzo a granel",
          "Haba seca a granel",
          "Alubia a granel",
          "Maíz pozolero a granel",
          "Avena a granel",
          "Azúcar estándar a granel",
          "Azúcar morena a granel",
          "Sal de grano",
          "Harina de trigo a granel",
          "Harina de maíz a granel",
          "Arroz arborio a granel",
          "Chícharo seco a granel",
          "Soya texturizada",
          "Amaranto",
          "Cacahuate natural",
          "Cacahuate japonés",
          "Nuez pecana",
          "Almendra natural",
          "Pistache salado",
          "Nuez de la India",
          "Pasas",
          "Ajonjolí",
          "Chía",
          "Linaza",
          "Pepita de calabaza",
          "Semilla de girasol",
          "Orégano seco",
          "Chile guajillo",
          "Chile ancho",
          "Chile de árbol",
          "Chile pasilla",
          "Chile mulato"}},
        {panaderia.id,
         "PZA",
         4.5,
         1.5,
         {"Bolillo",
          "Telera",
          "Concha de vainilla",
          "Concha de chocolate",
          "Cuerno",
          "Oreja",
          "Polvorón",
          "Mantecada",
          "Dona glaseada",
          "Pan de muerto",
          "Rosca de reyes",
          "Pan de elote",
          "Pan de caja blanco",
          "Pan integral",
          "Pan de centeno",
          "Baguette",
          "Chapata",
          "Croissant",
          "Pan de ajo",
          "Panqué de nuez",
          "Panqué de naranja",
          "Muffin de moras",
          "Galleta de avena",
          "Galleta de mantequilla",
          "Pan francés",
          "Bisquet",
          "Cocol",
          "Garibaldi",
          "Cuernito de hojaldre",
          "Empanada de piña",
          "Empanada de cajeta",
          "Beso",
          "Chilindrina",
          "Ojo de buey",
          "Pan de pulque",
          "Pan de yema",
          "Trenza de canela",
          "Pan brioche",
          "Focaccia",
          "Pan pita"}},
        {encurtidos.id,
         "KG",
         110.0,
         9.0,
         {"Aceituna verde sin hueso",
          "Aceituna verde con hueso",
          "Aceituna rellena de pimiento",
          "Aceituna rellena de anchoa",
          "Aceituna negra sin hueso",
          "Aceituna manzanilla",
          "Aceituna gordal",
          "Aceituna aragonesa",
          "Alcaparras",
          "Alcaparrones",
          "Pepinillos en vinagre",
          "Cebollitas cambray en vinagre",
          "Chiles jalapeños en escabeche",
          "Chiles chipotles adobados",
          "Zanahoria en escabeche",
          "Pimiento morrón asado",
          "Pimiento del piquillo",
          "Tomate deshidratado",
          "Alcachofa en aceite",
          "Champiñón marinado",
          "Berenjena marinada",
          "Ajo encurtido",
          "Banderillas",
          "Coliflor en vinagre",
          "Nopalitos en escabeche",
          "Chile güero en vinagre",
          "Ensalada de aceitunas",
          "Aceituna kalamata sin hueso",
          "Aceituna negra griega",
          "Aceituna picante",
          "Pepinillo dulce",
          "Chucrut",
          "Piparras",
          "Cebolla morada encurtida",
          "Rábano encurtido",
          "Mostaza en grano",
          "Aceituna con ajo",
          "Aceituna con limón",
          "Aceituna con hierbas",
          "Anchoas en aceite"}},
        {dulces.id,
         "KG",
         60.0,
         6.0,
         {"Cocada",
          "Jamoncillo de leche",
          "Alegría de amaranto",
          "Palanqueta de cacahuate",
          "Obleas con cajeta",
          "Glorias",
          "Dulce de tamarindo",
          "Mazapán de cacahuate",
          "Borrachitos",
          "Camote poblano",
          "Tarugos de tamarindo",
          "Cajeta de Celaya",
          "Ate de guayaba",
          "Ate de durazno",
          "Chilacayote cristalizado",
          "Higo cristalizado",
          "Calabaza cristalizada",
          "Biznaga cristalizada",
          "Limón relleno de coco",
          "Muéganos",
          "Pepitorias",
          "Charamuscas",
          "Trompadas",
          "Macarrón de leche",
          "Cacahuate garapiñado",
          "Nuez garapiñada",
          "Duraznos en almíbar",
          "Dulce de leche quemada",
          "Besitos de nuez",
          "Rollo de guayaba",
          "Jamoncillo de pepita",
          "Cocada horneada",
          "Frutas cubiertas de chocolate",
          "Tamarindo enchilado",
          "Mango enchilado",
          "Chamoy en polvo",
          "Gaznates",
          "Alfajor de coco",
          "Natillas",
          "Arroz con leche"}},
    };
    return catalogues;
}

// GS1 check digit of the first twelve digits: weights 1 and 3 alternate from
// the left.
int ean13CheckDigit(const QString &body)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += body.at(i).digitValue() * (i % 2 == 0 ? 1 : 3);
    return (10 - sum % 10) % 10;
}

double cents(double amount)
{
    return std::round(amount * 100.0) / 100.0;
}

} // namespace

QList<CatalogueArticle> demoCatalogue(CatalogueSize size)
{
    QList<CatalogueArticle> articles;
    int id = firstCatalogueArticleId;
    for (const LineCatalogue &line : lineCatalogues()) {
        for (int i = 0; i < line.names.size(); ++i, ++id) {
            if (size == CatalogueSize::Small && i >= articlesPerLineInSmall)
                continue;
            // A spread that looks arbitrary but never changes between runs.
            const double price = line.basePrice + ((i * 7) % 20) * line.priceStep;
            articles.append({id, QString::fromUtf8(line.names[i]), line.lineId,
                             QString::fromLatin1(line.saleUnit), price, cents(price * 0.92)});
        }
    }
    return articles;
}

QString shortKeyFor(int articleId)
{
    return QString::number(1000 + articleId);
}

QString eanFor(int articleId)
{
    const QString body = QStringLiteral("7501%1").arg(articleId, 8, 10, QLatin1Char('0'));
    return body + QLatin1Char(char('0' + ean13CheckDigit(body)));
}

} // namespace pesavanti::demoerp
