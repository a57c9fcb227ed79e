#include "PlantData.hpp"

#include <resources/Resources.hpp>

#include <algorithm>
#include <array>
#include <string>

namespace service {
namespace {

constexpr std::array families{
    Family{"Amaryllidaceae", "amaryllis family", "daffodils, snowdrops and amaryllis", 1, true,
           "free-draining soil", "narcissus bulb fly and slugs",
           "Deadhead after flowering and leave the leaves for six weeks to feed the bulb.",
           "Bulb and bedding compost", "Bulb food", "Bulb care", Shape::Flower, 6, "#f2c94c",
           "#f2994a"},
    Family{"Apiaceae", "carrot family", "carrots, parsley, dill and fennel", 1, true,
           "deep, stone-free soil", "carrot fly and aphids",
           "Cut herbs often and remove flower heads to keep the leaves coming.",
           "Seed and herb compost", "Balanced liquid feed", "Herb harvest", Shape::Flower, 5,
           "#fbfbf2", "#d9d4a0"},
    Family{"Asteraceae", "daisy family", "sunflowers, dahlias, asters and lettuces", 1, true,
           "any fertile soil", "slugs, aphids and powdery mildew",
           "Deadhead faded flowers to keep new ones coming; cut dahlias for the vase.",
           "Peat-free multipurpose compost", "Balanced liquid feed", "Deadheading", Shape::Flower,
           14, "#f6c344", "#6b4226"},
    Family{"Brassicaceae", "cabbage family", "cabbages, kale, radishes and wallflowers", 2, true,
           "firm, limy soil", "cabbage white caterpillars, flea beetles and club root",
           "Remove yellowing lower leaves and any flowering stems of leafy crops.",
           "Vegetable compost", "Nitrogen-rich liquid feed", "Netting", Shape::Flower, 4, "#f7e463",
           "#c9a227"},
    Family{"Cactaceae", "cactus family", "prickly pears, barrel cacti and Christmas cacti", 0,
           false, "gritty cactus compost", "mealybugs and scale insects",
           "Rarely needed: cut damaged stems with a clean knife and let the cut dry.",
           "Cactus and succulent compost", "Cactus feed", "Winter rest", Shape::Cactus, 8,
           "#f27fa5", "#f7d44c"},
    Family{"Crassulaceae", "stonecrop family", "jade plants, sedums and houseleeks", 0, false,
           "gritty, free-draining compost", "mealybugs and vine weevil",
           "Pinch out leggy tips in spring; the cuttings root easily.",
           "Cactus and succulent compost", "Cactus feed", "Winter rest", Shape::Rosette, 12,
           "#8fbf9f", "#5e8c6a"},
    Family{"Cucurbitaceae", "gourd family", "courgettes, cucumbers, pumpkins and melons", 2, false,
           "rich, moisture-retentive soil", "powdery mildew, slugs and red spider mite",
           "Pinch out cucumber side shoots and stop trailing stems once they have fruit.",
           "Rich vegetable compost", "Tomato feed (high potash)", "Harvest", Shape::Flower, 5,
           "#f5b041", "#e67e22"},
    Family{"Ericaceae", "heather family", "rhododendrons, azaleas, heathers and blueberries", 2,
           true, "acid, ericaceous soil", "vine weevil and rhododendron leafhopper",
           "Trim heathers after flowering and snap off spent rhododendron trusses.",
           "Ericaceous compost", "Ericaceous feed", "Acid soil", Shape::Flower, 5, "#e86a92",
           "#b83b67"},
    Family{"Fabaceae", "pea family", "peas, beans, sweet peas, lupins and wisteria", 1, true,
           "well-dug soil without extra nitrogen", "pea moth, blackfly and mice",
           "Pick pods and flowers often; prune wisteria in summer and again in winter.",
           "Peat-free multipurpose compost", "Potash-rich liquid feed", "Supports", Shape::Flower,
           5, "#8e6fd1", "#f3e9ff"},
    Family{"Geraniaceae", "geranium family", "cranesbills and pelargoniums", 1, false,
           "well-drained soil", "vine weevil, whitefly and grey mould",
           "Cut cranesbills back after their first flush; pinch pelargonium tips for bushy plants.",
           "Peat-free multipurpose compost", "Flowering plant feed", "Deadheading", Shape::Flower,
           5, "#d94b6a", "#f7c5d0"},
    Family{"Hydrangeaceae", "hydrangea family", "hydrangeas and mock oranges", 2, true,
           "moist, rich soil (acid soil keeps blue flowers blue)", "vine weevil and capsid bugs",
           "Leave old flower heads on over winter, then cut back to a pair of fat buds in spring.",
           "Ericaceous compost", "Ericaceous feed", "Acid soil", Shape::Flower, 4, "#6f9ed8",
           "#d6e4f5"},
    Family{"Iridaceae", "iris family", "irises, crocuses, gladioli and freesias", 1, true,
           "sunny, well-drained soil", "iris sawfly and slugs",
           "Cut flowered stems down and divide crowded clumps every few years after flowering.",
           "Bulb and bedding compost", "Bulb food", "Bulb care", Shape::Flower, 6, "#7b5cc9",
           "#f4d03f"},
    Family{"Lamiaceae", "mint family", "mint, basil, lavender, rosemary and sage", 1, true,
           "light, well-drained soil", "rosemary beetle and mint rust",
           "Trim lavender after flowering without cutting into old wood; pinch out basil tips.",
           "Seed and herb compost", "Seaweed feed", "Herb harvest", Shape::Flower, 5, "#a883d8",
           "#6c4fa3"},
    Family{"Liliaceae", "lily family", "lilies, tulips and fritillaries", 1, true,
           "deep, well-drained soil", "lily beetle and grey mould",
           "Deadhead, then let the stems die back before cutting them down.",
           "Bulb and bedding compost", "Bulb food", "Bulb care", Shape::Flower, 6, "#f08a4b",
           "#8e3b1f"},
    Family{"Orchidaceae", "orchid family", "moth orchids, cymbidiums and slipper orchids", 1, false,
           "bark-based orchid compost", "mealybugs and scale insects",
           "Cut the flower spike above a node once the last bloom fades.", "Orchid bark mix",
           "Orchid feed", "Humidity", Shape::Flower, 5, "#d770c0", "#fff3b0"},
    Family{"Poaceae", "grass family", "lawn grasses, bamboos and ornamental grasses", 1, true,
           "most soils", "chafer grubs and leatherjackets",
           "Cut deciduous grasses back in late winter; comb dead leaves out of evergreen ones.",
           "Top-dressing loam", "Lawn feed", "Lawn care", Shape::Grass, 0, "#c8b560", "#7f9c3a"},
    Family{"Ranunculaceae", "buttercup family", "clematis, delphiniums, hellebores and anemones", 1,
           true, "rich, moist, well-drained soil", "slugs and clematis wilt",
           "Prune clematis by its group; cut old hellebore leaves off in winter.",
           "Peat-free multipurpose compost", "Flowering plant feed", "Deadheading", Shape::Flower,
           5, "#4c7bd9", "#f1e05a"},
    Family{"Rosaceae", "rose family", "roses, apples, strawberries and hawthorns", 1, true,
           "rich, well-drained soil", "aphids, black spot and rust",
           "Prune roses in late winter to an outward-facing bud; thin apples in early summer.",
           "Peat-free multipurpose compost", "Rose feed", "Deadheading", Shape::Flower, 5,
           "#e0475b", "#f6d55c"},
    Family{"Solanaceae", "nightshade family", "tomatoes, peppers, potatoes and petunias", 2, false,
           "rich, fertile soil", "blight, whitefly and aphids",
           "Pinch out tomato side shoots and stop cordons after the fourth truss.",
           "Rich vegetable compost", "Tomato feed (high potash)", "Harvest", Shape::Flower, 5,
           "#f2d94e", "#5b8c2a"},
};

enum Season { Winter, Spring, Summer, Autumn };
Season seasonOf(int month) {
    return month < 2 || month == 11 ? Winter : month < 5 ? Spring : month < 8 ? Summer : Autumn;
}

std::string capitalised(std::string_view text) {
    std::string result(text);
    if (!result.empty() && result[0] >= 'a' && result[0] <= 'z') {
        result[0] = static_cast<char>(result[0] - 'a' + 'A');
    }
    return result;
}

std::vector<Advice> watering(const Family& family, Season season, res::Language language) {
    static constexpr std::array<std::array<Words, 4>, 3> byNeed{{
        {{{"Keep almost dry: a little water once a month at most.",
           "Fast trocken halten: höchstens einmal im Monat ein wenig gießen.",
           "Garder presque au sec : un peu d’eau une fois par mois au plus.",
           "Mantener casi seco: un poco de agua una vez al mes como mucho.",
           "أبقِها شبه جافة: قليل من الماء مرة في الشهر على الأكثر."},
          {"Water when the compost has dried out completely.",
           "Gießen, wenn die Erde ganz ausgetrocknet ist.",
           "Arroser quand le terreau a complètement séché.",
           "Regar cuando el sustrato se haya secado del todo.", "اسقِها حين تجف التربة تمامًا."},
          {"Water thoroughly every week or two, then let it dry out.",
           "Alle ein bis zwei Wochen durchdringend gießen, dann abtrocknen lassen.",
           "Arroser abondamment toutes les une à deux semaines, puis laisser sécher.",
           "Regar a fondo cada una o dos semanas y dejar secar.",
           "اسقِها جيدًا كل أسبوع أو أسبوعين، ثم اتركها تجف."},
          {"Water less and less as growth slows.",
           "Immer weniger gießen, während das Wachstum nachlässt.",
           "Arroser de moins en moins à mesure que la croissance ralentit.",
           "Regar cada vez menos a medida que el crecimiento se frena.",
           "قلّل السقي تدريجيًا مع تباطؤ النمو."}}},
        {{{"Water sparingly; plants in the ground need none.",
           "Sparsam gießen; Pflanzen im Beet brauchen kein Wasser.",
           "Arroser avec parcimonie ; les plantes en pleine terre n’en ont pas besoin.",
           "Regar con moderación; las plantas en tierra no lo necesitan.",
           "اسقِ باعتدال؛ النباتات المزروعة في الأرض لا تحتاج إلى السقي."},
          {"Water when the top few centimetres of soil are dry.",
           "Gießen, wenn die oberen Zentimeter der Erde trocken sind.",
           "Arroser quand les premiers centimètres de terre sont secs.",
           "Regar cuando los primeros centímetros de tierra estén secos.",
           "اسقِ حين تجف السنتيمترات العليا من التربة."},
          {"Water deeply once or twice a week rather than a little every day.",
           "Ein- bis zweimal pro Woche durchdringend gießen statt täglich ein wenig.",
           "Arroser en profondeur une ou deux fois par semaine plutôt qu’un peu chaque jour.",
           "Regar a fondo una o dos veces por semana en lugar de un poco cada día.",
           "اسقِ سقيًا عميقًا مرة أو مرتين في الأسبوع بدلًا من القليل كل يوم."},
          {"Water only in dry spells.", "Nur in Trockenperioden gießen.",
           "N’arroser qu’en période sèche.", "Regar solo en épocas secas.",
           "اسقِ في فترات الجفاف فقط."}}},
        {{{"Keep the roots just moist, never waterlogged.",
           "Die Wurzeln leicht feucht halten, nie nass.",
           "Garder les racines à peine humides, jamais détrempées.",
           "Mantener las raíces apenas húmedas, nunca encharcadas.",
           "أبقِ الجذور رطبة قليلًا، ولا تُغرقها بالماء أبدًا."},
          {"Keep the soil evenly moist.", "Die Erde gleichmäßig feucht halten.",
           "Garder la terre uniformément humide.", "Mantener la tierra húmeda de forma uniforme.",
           "أبقِ التربة رطبة بانتظام."},
          {"Water daily in hot weather, ideally in the morning.",
           "Bei Hitze täglich gießen, am besten morgens.",
           "Arroser chaque jour par temps chaud, idéalement le matin.",
           "Regar a diario cuando haga calor, mejor por la mañana.",
           "اسقِ يوميًا في الطقس الحار، ويفضَّل في الصباح."},
          {"Keep moist until growth stops.", "Feucht halten, bis das Wachstum endet.",
           "Garder humide jusqu’à l’arrêt de la croissance.",
           "Mantener húmedo hasta que se detenga el crecimiento.", "أبقِها رطبة حتى يتوقف النمو."}}},
    }};
    return {{std::string(in(byNeed[family.water][season], language)),
             capitalised(family.common) + " (" + std::string(family.examples) + ") likes " +
                 std::string(family.soil) + "."}};
}

std::vector<Advice> feeding(const Family& family, Season season, res::Language language) {
    static constexpr std::array<Words, 4> bySeason{{
        {"Do not feed while the plant rests.", "Nicht düngen, solange die Pflanze ruht.",
         "Ne pas fertiliser pendant le repos de la plante.",
         "No abonar mientras la planta descansa.", "لا تسمّد النبتة في فترة راحتها."},
        {"Start feeding every two weeks as growth begins.",
         "Mit dem Austrieb alle zwei Wochen zu düngen beginnen.",
         "Commencer à fertiliser toutes les deux semaines dès la reprise de la croissance.",
         "Empezar a abonar cada dos semanas cuando comience el crecimiento.",
         "ابدأ التسميد كل أسبوعين مع بداية النمو."},
        {"Feed every week or two while the plant grows and flowers.",
         "Alle ein bis zwei Wochen düngen, solange die Pflanze wächst und blüht.",
         "Fertiliser toutes les une à deux semaines pendant la croissance et la floraison.",
         "Abonar cada una o dos semanas mientras la planta crece y florece.",
         "سمّد كل أسبوع أو أسبوعين ما دامت النبتة تنمو وتزهر."},
        {"Stop feeding so that new growth can harden before winter.",
         "Das Düngen einstellen, damit neue Triebe vor dem Winter ausreifen.",
         "Cesser de fertiliser pour que les jeunes pousses s’aoûtent avant l’hiver.",
         "Dejar de abonar para que los brotes nuevos maduren antes del invierno.",
         "أوقف التسميد لتقوى النموات الجديدة قبل الشتاء."},
    }};
    std::string detail =
        season == Winter || season == Autumn
            ? "Resume in spring with " + std::string(family.feedProduct) + "."
            : "Use " + std::string(family.feedProduct) + " at the strength on the label.";
    return {{std::string(in(bySeason[season], language)), std::move(detail)}};
}

std::vector<Advice> pruning(const Family& family, Season season) {
    static constexpr std::array<std::string_view, 4> bySeason{
        "The dormant season: the time for structural cuts on hardy plants.",
        "Cut out frost damage once new growth shows.",
        "Deadhead and pinch out to keep plants tidy.",
        "Tidy lightly and leave hard pruning until late winter."};
    return {{std::string(family.pruning), std::string(bySeason[season])}};
}

std::vector<Advice> repotting(const Family& family, Season season) {
    const std::string soil(family.soilProduct);
    switch (season) {
    case Spring:
        return {{"Repot now, one pot size up.", "Use " + soil + " and water in well."}};
    case Summer:
        return {{"Repot only if roots fill the pot.",
                 "Use " + soil + "; keep out of hot sun for a week."}};
    case Autumn:
        return {{"Leave repotting until spring.", "Top-dress with fresh " + soil + " instead."}};
    case Winter:
        break;
    }
    return {{"Do not repot while the plant rests.", "Plan for spring: " + soil + " suits it."}};
}

std::vector<Advice> pestControl(const Family& family, Season season) {
    static constexpr std::array<std::string_view, 4> bySeason{
        "Check stored bulbs and indoor plants; clean pots and tools.",
        "Check new shoots weekly and squash early colonies.",
        "Look under the leaves; encourage ladybirds and birds.",
        "Clear fallen leaves where pests spend the winter."};
    return {{"Watch for " + std::string(family.pests) + ".", std::string(bySeason[season])}};
}

struct Product {
    std::string_view name;
    std::string_view size;
    int pence;
};

std::vector<Product> productsOf(const Family& family, std::string_view topic) {
    if (topic == "Watering") {
        return {{"Long-spout watering can", "10 l", 1899},
                {"Soil moisture meter", "1 piece", 1249},
                {"Self-watering pot", "25 cm", 1599}};
    }
    if (topic == "Soil and compost") {
        return {{family.soilProduct, "40 l", 899},
                {"Horticultural grit", "20 kg", 749},
                {"Leaf mould", "20 l", 599}};
    }
    if (topic == "Feeding") {
        return {{family.feedProduct, "1 l", 699},
                {"Seaweed extract", "1 l", 899},
                {"Slow-release granules", "1 kg", 799}};
    }
    if (topic == "Pest control") {
        return {{"Insecticidal soap spray", "750 ml", 649},
                {"Yellow sticky traps", "10 pieces", 499},
                {"Nematode biological control", "1 pack", 1399}};
    }
    if (topic == "Pruning") {
        return {{"Bypass secateurs", "1 piece", 2499},
                {"Folding pruning saw", "1 piece", 1999},
                {"Thornproof gloves", "1 pair", 1299}};
    }
    if (topic != family.extraTopic) {
        return {};
    }
    static constexpr std::array<std::pair<std::string_view, std::array<Product, 2>>, 10> extras{{
        {"Winter rest",
         {{{"Frost fleece", "2 x 5 m", 899}, {"Min-max thermometer", "1 piece", 1099}}}},
        {"Humidity", {{{"Humidity tray", "30 cm", 1199}, {"Fine mister", "500 ml", 699}}}},
        {"Harvest", {{{"Harvest trug", "30 l", 1599}, {"Plant supports", "5 pieces", 899}}}},
        {"Acid soil", {{{"Soil pH test kit", "1 kit", 799}, {"Sulphur chips", "1 kg", 699}}}},
        {"Lawn care",
         {{{"Spring-tine lawn rake", "1 piece", 1699}, {"Hard-wearing lawn seed", "1 kg", 1299}}}},
        {"Supports",
         {{{"Bamboo canes", "10 x 1.8 m", 599}, {"Pea and bean netting", "2 x 5 m", 649}}}},
        {"Bulb care", {{{"Bulb planter", "1 piece", 899}, {"Bulb fibre", "5 l", 499}}}},
        {"Herb harvest", {{{"Herb scissors", "1 piece", 999}, {"Drying rack", "1 piece", 1499}}}},
        {"Deadheading", {{{"Flower snips", "1 piece", 1099}, {"Garden kneeler", "1 piece", 1499}}}},
        {"Netting",
         {{{"Butterfly netting", "2 x 4 m", 899}, {"Brassica collars", "10 pieces", 499}}}},
    }};
    for (const auto& [name, products] : extras) {
        if (name == topic) {
            return {products.begin(), products.end()};
        }
    }
    return {};
}

std::string price(int pence) {
    pence = pence / 50 * 50 + 49; // shop prices end in .49 or .99
    const int cents = pence % 100;
    return "£" + std::to_string(pence / 100) + (cents < 10 ? ".0" : ".") + std::to_string(cents);
}

} // namespace

const Family* findFamily(std::string_view name) {
    auto found = std::find_if(families.begin(), families.end(),
                              [&](const Family& family) { return family.name == name; });
    return found == families.end() ? nullptr : &*found;
}

std::optional<std::vector<Advice>> adviceFor(const Family& family, std::string_view task, int month,
                                             res::Language language) {
    const auto& tasks = res::FirstChoiceItemTexts.canonical();
    const auto index = std::find(tasks.begin(), tasks.end(), task) - tasks.begin();
    const auto season = seasonOf(month);
    std::vector<Advice> advice;
    switch (index) {
    case 0:
        advice = watering(family, season, language);
        break;
    case 1:
        advice = feeding(family, season, language);
        break;
    case 2:
        advice = pruning(family, season);
        break;
    case 3:
        advice = repotting(family, season);
        break;
    case 4:
        advice = pestControl(family, season);
        break;
    default:
        return std::nullopt;
    }
    if (!family.hardy && (season == Winter || season == Autumn)) {
        static constexpr Words protect{"Protect from frost.", "Vor Frost schützen.",
                                       "Protéger du gel.", "Proteger de las heladas.",
                                       "احمِها من الصقيع."};
        static constexpr Words how{
            "Bring indoors or cover with fleece when nights fall below 5 °C.",
            "Ins Haus holen oder mit Vlies abdecken, sobald die Nächte unter 5 °C fallen.",
            "Rentrer ou couvrir d’un voile quand les nuits descendent sous 5 °C.",
            "Meter en casa o cubrir con manta térmica cuando las noches bajen de 5 °C.",
            "أدخِلها إلى البيت أو غطِّها بقماش واقٍ حين تنخفض حرارة الليل عن 5 °C."};
        advice.push_back({std::string(in(protect, language)), std::string(in(how, language))});
    }
    return advice;
}

namespace {

// Care topics in every language; a request names one in any of them.
constexpr Words topicWords[] = {
    {"Watering", "Gießen", "Arrosage", "Riego", "الري"},
    {"Soil and compost", "Erde und Kompost", "Terre et compost", "Tierra y compost",
     "التربة والسماد العضوي"},
    {"Feeding", "Düngen", "Fertilisation", "Abonado", "التسميد"},
    {"Pest control", "Schädlingsbekämpfung", "Lutte contre les ravageurs", "Control de plagas",
     "مكافحة الآفات"},
    {"Pruning", "Schneiden", "Taille", "Poda", "التقليم"},
    {"Winter rest", "Winterruhe", "Repos hivernal", "Reposo invernal", "السبات الشتوي"},
    {"Humidity", "Luftfeuchtigkeit", "Humidité", "Humedad", "الرطوبة"},
    {"Harvest", "Ernte", "Récolte", "Cosecha", "الحصاد"},
    {"Acid soil", "Saurer Boden", "Sol acide", "Suelo ácido", "التربة الحمضية"},
    {"Lawn care", "Rasenpflege", "Entretien de la pelouse", "Cuidado del césped", "العناية بالعشب"},
    {"Supports", "Stützen", "Tuteurs", "Tutores", "الدعامات"},
    {"Bulb care", "Zwiebelpflege", "Soin des bulbes", "Cuidado de bulbos", "العناية بالأبصال"},
    {"Herb harvest", "Kräuterernte", "Récolte des aromatiques", "Cosecha de hierbas",
     "حصاد الأعشاب"},
    {"Deadheading", "Verblühtes entfernen", "Suppression des fleurs fanées",
     "Quitar flores marchitas", "إزالة الأزهار الذابلة"},
    {"Netting", "Netze", "Filets", "Mallas", "الشِباك"},
};

std::string_view shownTopic(std::string_view topic, res::Language language) {
    for (const auto& words : topicWords) {
        if (in(words, res::Language::English) == topic) {
            return in(words, language);
        }
    }
    return topic;
}

} // namespace

std::string_view canonicalTopic(std::string_view topic) {
    for (const auto& words : topicWords) {
        if (std::find(words.begin(), words.end(), topic) != words.end()) {
            return in(words, res::Language::English);
        }
    }
    return topic;
}

std::vector<std::string> topicsFor(const Family& family, res::Language language) {
    std::vector<std::string> topics;
    for (std::string_view topic :
         {std::string_view("Watering"), std::string_view("Soil and compost"),
          std::string_view("Feeding"), std::string_view("Pest control"),
          std::string_view("Pruning"), family.extraTopic}) {
        topics.emplace_back(shownTopic(topic, language));
    }
    return topics;
}

std::vector<std::string> productsFor(const Family& family, std::string_view topic) {
    std::vector<std::string> names;
    for (const auto& product : productsOf(family, topic)) {
        names.emplace_back(product.name);
    }
    return names;
}

std::vector<Offer> offersFor(const Family& family, std::string_view topic,
                             std::string_view product) {
    for (const auto& candidate : productsOf(family, topic)) {
        if (candidate.name != product) {
            continue;
        }
        const std::string name(candidate.name);
        const std::string size(candidate.size);
        return {
            {name, "Green Thumb Garden Centre", size, price(candidate.pence)},
            {name + ", value pack", "The Potting Shed", "2 x " + size,
             price(candidate.pence * 18 / 10)},
            {name + ", premium", "Rootstock Supplies", size, price(candidate.pence * 135 / 100)}};
    }
    return {};
}

} // namespace service
