#include "PlantData.hpp"

#include <resources/Resources.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>

namespace service {
namespace {

// Composts and feeds, named where a family's advice or its products mention them.
namespace compost {
constexpr Words bulb{"Bulb and bedding compost", "Zwiebel- und Beetpflanzenerde",
                     "Terreau bulbes et massifs", "Sustrato para bulbos y macizos",
                     "تربة للأبصال ونباتات الأحواض"};
constexpr Words seedAndHerb{"Seed and herb compost", "Aussaat- und Kräutererde",
                            "Terreau semis et aromatiques", "Sustrato para semillas y hierbas",
                            "تربة للبذور والأعشاب"};
constexpr Words peatFree{"Peat-free multipurpose compost", "Torffreie Universalerde",
                         "Terreau universel sans tourbe", "Sustrato universal sin turba",
                         "تربة متعددة الاستخدامات خالية من الخث"};
constexpr Words vegetable{"Vegetable compost", "Gemüseerde", "Terreau potager",
                          "Sustrato para hortalizas", "تربة للخضروات"};
constexpr Words cactus{"Cactus and succulent compost", "Kakteen- und Sukkulentenerde",
                       "Terreau cactées et plantes grasses", "Sustrato para cactus y suculentas",
                       "تربة للصبار والعصاريات"};
constexpr Words richVegetable{"Rich vegetable compost", "Nährstoffreiche Gemüseerde",
                              "Terreau potager enrichi", "Sustrato enriquecido para hortalizas",
                              "تربة غنية للخضروات"};
constexpr Words ericaceous{"Ericaceous compost", "Moorbeeterde", "Terre de bruyère",
                           "Sustrato para plantas acidófilas", "تربة للنباتات المحبة للحموضة"};
constexpr Words orchidBark{"Orchid bark mix", "Orchideen-Rindenmischung",
                           "Mélange d’écorces pour orchidées", "Mezcla de corteza para orquídeas",
                           "خليط لحاء للأوركيد"};
constexpr Words topDressing{"Top-dressing loam", "Rasen-Topdressing", "Terreau de surfaçage",
                            "Tierra para recebo", "طمي لتغطية السطح"};
} // namespace compost

namespace feed {
constexpr Words bulb{"Bulb food", "Blumenzwiebeldünger", "Engrais bulbes", "Abono para bulbos",
                     "سماد للأبصال"};
constexpr Words balanced{"Balanced liquid feed", "Ausgewogener Flüssigdünger",
                         "Engrais liquide équilibré", "Abono líquido equilibrado",
                         "سماد سائل متوازن"};
constexpr Words nitrogen{"Nitrogen-rich liquid feed", "Stickstoffreicher Flüssigdünger",
                         "Engrais liquide riche en azote", "Abono líquido rico en nitrógeno",
                         "سماد سائل غني بالنيتروجين"};
constexpr Words cactus{"Cactus feed", "Kakteendünger", "Engrais cactées", "Abono para cactus",
                       "سماد للصبار"};
constexpr Words tomato{"Tomato feed (high potash)", "Tomatendünger (kaliumreich)",
                       "Engrais tomates (riche en potasse)", "Abono para tomates (rico en potasa)",
                       "سماد للطماطم (غني بالبوتاس)"};
constexpr Words ericaceous{"Ericaceous feed", "Moorbeetdünger",
                           "Engrais plantes de terre de bruyère", "Abono para plantas acidófilas",
                           "سماد للنباتات المحبة للحموضة"};
constexpr Words potash{"Potash-rich liquid feed", "Kaliumreicher Flüssigdünger",
                       "Engrais liquide riche en potasse", "Abono líquido rico en potasa",
                       "سماد سائل غني بالبوتاس"};
constexpr Words flowering{"Flowering plant feed", "Blühpflanzendünger", "Engrais plantes à fleurs",
                          "Abono para plantas con flor", "سماد للنباتات المزهرة"};
constexpr Words seaweed{"Seaweed feed", "Algendünger", "Engrais aux algues", "Abono de algas",
                        "سماد الأعشاب البحرية"};
constexpr Words orchid{"Orchid feed", "Orchideendünger", "Engrais orchidées",
                       "Abono para orquídeas", "سماد للأوركيد"};
constexpr Words lawn{"Lawn feed", "Rasendünger", "Engrais gazon", "Abono para césped",
                     "سماد للعشب"};
constexpr Words rose{"Rose feed", "Rosendünger", "Engrais rosiers", "Abono para rosales",
                     "سماد للورد"};
} // namespace feed

// Pests that several families share.
constexpr Words mealybugsAndScale{"mealybugs and scale insects", "Wollläuse und Schildläuse",
                                  "les cochenilles farineuses et les cochenilles à bouclier",
                                  "las cochinillas algodonosas y las cochinillas de escudo",
                                  "البق الدقيقي والحشرات القشرية"};

constexpr std::array families{
    Family{"Amaryllidaceae",
           {"amaryllis family", "Amaryllisgewächse", "amaryllidacées", "amarilidáceas",
            "الفصيلة النرجسية"},
           {"daffodils, snowdrops and amaryllis", "Narzissen, Schneeglöckchen und Amaryllis",
            "jonquilles, perce-neige et amaryllis", "narcisos, campanillas de invierno y amarilis",
            "النرجس وزهرة اللبن الثلجية والأمارلس"},
           1,
           true,
           {"free-draining soil", "durchlässigen Boden", "un sol bien drainant",
            "un suelo que drene bien", "تربة سريعة التصريف"},
           {"narcissus bulb fly and slugs", "Narzissenfliege und Schnecken",
            "la mouche du narcisse et les limaces", "la mosca del narciso y las babosas",
            "ذبابة بصيلات النرجس والبزاقات"},
           {"Deadhead after flowering and leave the leaves for six weeks to feed the bulb.",
            "Nach der Blüte Verblühtes entfernen und das Laub sechs Wochen stehen lassen, damit "
            "es die Zwiebel nährt.",
            "Supprimer les fleurs fanées après la floraison et laisser le feuillage six semaines "
            "pour nourrir le bulbe.",
            "Quitar las flores marchitas tras la floración y dejar las hojas seis semanas para "
            "que alimenten el bulbo.",
            "أزل الأزهار الذابلة بعد الإزهار واترك الأوراق ستة أسابيع لتغذي البصلة."},
           compost::bulb,
           feed::bulb,
           "Bulb care",
           Shape::Flower,
           6,
           "#f2c94c",
           "#f2994a"},
    Family{"Apiaceae",
           {"carrot family", "Doldenblütler", "apiacées", "apiáceas", "الفصيلة الخيمية"},
           {"carrots, parsley, dill and fennel", "Möhren, Petersilie, Dill und Fenchel",
            "carottes, persil, aneth et fenouil", "zanahorias, perejil, eneldo e hinojo",
            "الجزر والبقدونس والشبت والشمر"},
           1,
           true,
           {"deep, stone-free soil", "tiefgründigen, steinfreien Boden",
            "un sol profond et sans cailloux", "un suelo profundo y sin piedras",
            "تربة عميقة خالية من الحجارة"},
           {"carrot fly and aphids", "Möhrenfliege und Blattläuse",
            "la mouche de la carotte et les pucerons", "la mosca de la zanahoria y los pulgones",
            "ذبابة الجزر والمنّ"},
           {"Cut herbs often and remove flower heads to keep the leaves coming.",
            "Kräuter oft schneiden und Blütenstände entfernen, damit neue Blätter nachwachsen.",
            "Couper souvent les aromatiques et retirer les fleurs pour que les feuilles "
            "continuent de pousser.",
            "Cortar las hierbas a menudo y quitar las flores para que sigan saliendo hojas.",
            "اقطف الأعشاب كثيرًا وأزل رؤوس الأزهار ليستمر ظهور الأوراق."},
           compost::seedAndHerb,
           feed::balanced,
           "Herb harvest",
           Shape::Flower,
           5,
           "#fbfbf2",
           "#d9d4a0"},
    Family{"Asteraceae",
           {"daisy family", "Korbblütler", "astéracées", "asteráceas", "الفصيلة النجمية"},
           {"sunflowers, dahlias, asters and lettuces", "Sonnenblumen, Dahlien, Astern und Salat",
            "tournesols, dahlias, asters et laitues", "girasoles, dalias, ásteres y lechugas",
            "دوار الشمس والداليا والأستر والخس"},
           1,
           true,
           {"any fertile soil", "jeden fruchtbaren Boden", "tout sol fertile",
            "cualquier suelo fértil", "أي تربة خصبة"},
           {"slugs, aphids and powdery mildew", "Schnecken, Blattläuse und Echten Mehltau",
            "les limaces, les pucerons et l’oïdium", "las babosas, los pulgones y el oídio",
            "البزاقات والمنّ والبياض الدقيقي"},
           {"Deadhead faded flowers to keep new ones coming; cut dahlias for the vase.",
            "Verblühtes entfernen, damit neue Blüten kommen; Dahlien für die Vase schneiden.",
            "Supprimer les fleurs fanées pour en avoir de nouvelles ; couper les dahlias pour le "
            "vase.",
            "Quitar las flores marchitas para que salgan nuevas; cortar dalias para el jarrón.",
            "أزل الأزهار الذابلة لتتفتح أزهار جديدة، واقطف الداليا للمزهرية."},
           compost::peatFree,
           feed::balanced,
           "Deadheading",
           Shape::Flower,
           14,
           "#f6c344",
           "#6b4226"},
    Family{"Brassicaceae",
           {"cabbage family", "Kreuzblütler", "brassicacées", "brasicáceas", "الفصيلة الصليبية"},
           {"cabbages, kale, radishes and wallflowers", "Kohl, Grünkohl, Radieschen und Goldlack",
            "choux, chou kale, radis et giroflées", "coles, col rizada, rábanos y alhelíes",
            "الملفوف والكرنب الأجعد والفجل والمنثور"},
           2,
           true,
           {"firm, limy soil", "festen, kalkhaltigen Boden", "un sol ferme et calcaire",
            "un suelo firme y calizo", "تربة متماسكة كلسية"},
           {"cabbage white caterpillars, flea beetles and club root",
            "Kohlweißlingsraupen, Erdflöhe und Kohlhernie",
            "les chenilles de la piéride du chou, les altises et la hernie du chou",
            "las orugas de la mariposa de la col, las pulguillas y la hernia de la col",
            "يرقات فراشة الملفوف البيضاء وخنافس البراغيث وجذر الملفوف الصولجاني"},
           {"Remove yellowing lower leaves and any flowering stems of leafy crops.",
            "Vergilbende untere Blätter und alle Blütenstiele von Blattgemüse entfernen.",
            "Retirer les feuilles basses qui jaunissent et les tiges florales des "
            "légumes-feuilles.",
            "Quitar las hojas inferiores amarillentas y los tallos florales de las verduras de "
            "hoja.",
            "أزل الأوراق السفلية المصفرّة وأي سيقان مزهرة في الخضروات الورقية."},
           compost::vegetable,
           feed::nitrogen,
           "Netting",
           Shape::Flower,
           4,
           "#f7e463",
           "#c9a227"},
    Family{"Cactaceae",
           {"cactus family", "Kakteengewächse", "cactacées", "cactáceas", "الفصيلة الصبارية"},
           {"prickly pears, barrel cacti and Christmas cacti",
            "Feigenkakteen, Kugelkakteen und Weihnachtskakteen",
            "figuiers de Barbarie, cactus-tonneaux et cactus de Noël",
            "chumberas, cactus barril y cactus de Navidad",
            "التين الشوكي والصبار البرميلي وصبار عيد الميلاد"},
           0,
           false,
           {"gritty cactus compost", "körnige Kakteenerde", "un terreau à cactus graveleux",
            "un sustrato arenoso para cactus", "تربة صبار حصوية"},
           mealybugsAndScale,
           {"Rarely needed: cut damaged stems with a clean knife and let the cut dry.",
            "Selten nötig: beschädigte Triebe mit sauberem Messer abschneiden und die "
            "Schnittstelle trocknen lassen.",
            "Rarement nécessaire : couper les tiges abîmées au couteau propre et laisser sécher "
            "la coupe.",
            "Rara vez hace falta: cortar los tallos dañados con un cuchillo limpio y dejar secar "
            "el corte.",
            "نادرًا ما يلزم: اقطع السيقان التالفة بسكين نظيفة واترك موضع القطع يجف."},
           compost::cactus,
           feed::cactus,
           "Winter rest",
           Shape::Cactus,
           8,
           "#f27fa5",
           "#f7d44c"},
    Family{"Crassulaceae",
           {"stonecrop family", "Dickblattgewächse", "crassulacées", "crasuláceas",
            "الفصيلة المخلدية"},
           {"jade plants, sedums and houseleeks", "Geldbäume, Fetthennen und Hauswurz",
            "arbres de jade, orpins et joubarbes", "árboles de jade, sedos y siemprevivas",
            "نبات اليشم والسيدوم والخلود"},
           0,
           false,
           {"gritty, free-draining compost", "körnige, durchlässige Erde",
            "un terreau graveleux et drainant", "un sustrato arenoso que drene bien",
            "تربة حصوية سريعة التصريف"},
           {"mealybugs and vine weevil", "Wollläuse und Dickmaulrüssler",
            "les cochenilles farineuses et l’otiorhynque",
            "las cochinillas algodonosas y el otiorrinco", "البق الدقيقي وسوسة الكرمة"},
           {"Pinch out leggy tips in spring; the cuttings root easily.",
            "Vergeilte Triebspitzen im Frühjahr auskneifen; die Stecklinge bewurzeln leicht.",
            "Pincer au printemps les pointes étiolées ; les boutures s’enracinent facilement.",
            "Despuntar en primavera las puntas espigadas; los esquejes enraízan con facilidad.",
            "اقرص الأطراف المستطيلة في الربيع، فالعُقل تتجذّر بسهولة."},
           compost::cactus,
           feed::cactus,
           "Winter rest",
           Shape::Rosette,
           12,
           "#8fbf9f",
           "#5e8c6a"},
    Family{"Cucurbitaceae",
           {"gourd family", "Kürbisgewächse", "cucurbitacées", "cucurbitáceas", "الفصيلة القرعية"},
           {"courgettes, cucumbers, pumpkins and melons", "Zucchini, Gurken, Kürbisse und Melonen",
            "courgettes, concombres, citrouilles et melons",
            "calabacines, pepinos, calabazas y melones", "الكوسا والخيار واليقطين والبطيخ"},
           2,
           false,
           {"rich, moisture-retentive soil", "nährstoffreichen, feuchtigkeitshaltenden Boden",
            "un sol riche qui retient l’humidité", "un suelo rico que retenga la humedad",
            "تربة غنية تحتفظ بالرطوبة"},
           {"powdery mildew, slugs and red spider mite",
            "Echten Mehltau, Schnecken und Spinnmilben",
            "l’oïdium, les limaces et l’araignée rouge", "el oídio, las babosas y la araña roja",
            "البياض الدقيقي والبزاقات والعنكبوت الأحمر"},
           {"Pinch out cucumber side shoots and stop trailing stems once they have fruit.",
            "Seitentriebe der Gurken ausgeizen und rankende Triebe kappen, sobald sie Früchte "
            "tragen.",
            "Pincer les gourmands des concombres et arrêter les tiges rampantes dès qu’elles "
            "portent des fruits.",
            "Despuntar los brotes laterales del pepino y cortar los tallos rastreros cuando "
            "tengan fruto.",
            "اقرص الفروع الجانبية للخيار وأوقف نمو السيقان الزاحفة حين تحمل الثمار."},
           compost::richVegetable,
           feed::tomato,
           "Harvest",
           Shape::Flower,
           5,
           "#f5b041",
           "#e67e22"},
    Family{"Ericaceae",
           {"heather family", "Heidekrautgewächse", "éricacées", "ericáceas", "الفصيلة الخلنجية"},
           {"rhododendrons, azaleas, heathers and blueberries",
            "Rhododendren, Azaleen, Heidekraut und Heidelbeeren",
            "rhododendrons, azalées, bruyères et myrtilles",
            "rododendros, azaleas, brezos y arándanos",
            "الرودودندرون والأزاليا والخلنج والتوت الأزرق"},
           2,
           true,
           {"acid, ericaceous soil", "sauren Moorbeetboden", "un sol acide de terre de bruyère",
            "un suelo ácido de brezo", "تربة حمضية خلنجية"},
           {"vine weevil and rhododendron leafhopper", "Dickmaulrüssler und Rhododendronzikade",
            "l’otiorhynque et la cicadelle du rhododendron",
            "el otiorrinco y la cigarrita del rododendro", "سوسة الكرمة ونطاط أوراق الرودودندرون"},
           {"Trim heathers after flowering and snap off spent rhododendron trusses.",
            "Heidekraut nach der Blüte zurückschneiden und verblühte Rhododendronstände "
            "ausbrechen.",
            "Tailler les bruyères après la floraison et casser les inflorescences fanées des "
            "rhododendrons.",
            "Recortar los brezos tras la floración y quitar los ramilletes marchitos del "
            "rododendro.",
            "قلّم الخلنج بعد الإزهار واكسر عناقيد الرودودندرون الذابلة."},
           compost::ericaceous,
           feed::ericaceous,
           "Acid soil",
           Shape::Flower,
           5,
           "#e86a92",
           "#b83b67"},
    Family{"Fabaceae",
           {"pea family", "Hülsenfrüchtler", "fabacées", "fabáceas", "الفصيلة البقولية"},
           {"peas, beans, sweet peas, lupins and wisteria",
            "Erbsen, Bohnen, Duftwicken, Lupinen und Blauregen",
            "pois, haricots, pois de senteur, lupins et glycines",
            "guisantes, judías, guisantes de olor, altramuces y glicinias",
            "البازلاء والفاصولياء والبازلاء العطرية والترمس والوستارية"},
           1,
           true,
           {"well-dug soil without extra nitrogen",
            "gut gelockerten Boden ohne zusätzlichen "
            "Stickstoff",
            "un sol bien bêché sans apport d’azote", "un suelo bien cavado sin nitrógeno añadido",
            "تربة محروثة جيدًا من غير نيتروجين إضافي"},
           {"pea moth, blackfly and mice", "Erbsenwickler, Schwarze Bohnenlaus und Mäuse",
            "la tordeuse du pois, le puceron noir et les souris",
            "la polilla del guisante, el pulgón negro y los ratones",
            "عثة البازلاء والمنّ الأسود والفئران"},
           {"Pick pods and flowers often; prune wisteria in summer and again in winter.",
            "Hülsen und Blüten oft pflücken; Blauregen im Sommer und nochmals im Winter "
            "schneiden.",
            "Cueillir souvent cosses et fleurs ; tailler la glycine en été puis en hiver.",
            "Recoger a menudo vainas y flores; podar la glicinia en verano y otra vez en "
            "invierno.",
            "اقطف القرون والأزهار كثيرًا، وقلّم الوستارية صيفًا ثم شتاءً."},
           compost::peatFree,
           feed::potash,
           "Supports",
           Shape::Flower,
           5,
           "#8e6fd1",
           "#f3e9ff"},
    Family{"Geraniaceae",
           {"geranium family", "Storchschnabelgewächse", "géraniacées", "geraniáceas",
            "الفصيلة الغرنوقية"},
           {"cranesbills and pelargoniums", "Storchschnäbel und Pelargonien",
            "géraniums vivaces et pélargoniums", "geranios vivaces y pelargonios",
            "إبرة الراعي والبلارجونيوم"},
           1,
           false,
           {"well-drained soil", "gut durchlässigen Boden", "un sol bien drainé",
            "un suelo bien drenado", "تربة جيدة التصريف"},
           {"vine weevil, whitefly and grey mould",
            "Dickmaulrüssler, Weiße Fliege und Grauschimmel",
            "l’otiorhynque, l’aleurode et la pourriture grise",
            "el otiorrinco, la mosca blanca y la podredumbre gris",
            "سوسة الكرمة والذبابة البيضاء والعفن الرمادي"},
           {"Cut cranesbills back after their first flush; pinch pelargonium tips for bushy "
            "plants.",
            "Storchschnäbel nach dem ersten Flor zurückschneiden; Pelargonien entspitzen, damit "
            "sie buschig werden.",
            "Rabattre les géraniums vivaces après la première floraison ; pincer les pélargoniums "
            "pour des plantes touffues.",
            "Recortar los geranios vivaces tras la primera floración; despuntar los pelargonios "
            "para que sean frondosos.",
            "قصّ إبرة الراعي بعد دفعة إزهارها الأولى، واقرص أطراف البلارجونيوم لتصير كثيفة."},
           compost::peatFree,
           feed::flowering,
           "Deadheading",
           Shape::Flower,
           5,
           "#d94b6a",
           "#f7c5d0"},
    Family{"Hydrangeaceae",
           {"hydrangea family", "Hortensiengewächse", "hydrangéacées", "hidrangeáceas",
            "الفصيلة الكوبية"},
           {"hydrangeas and mock oranges", "Hortensien und Pfeifensträucher",
            "hortensias et seringats", "hortensias y celindos", "الكوبية وزهر البرتقال الكاذب"},
           2,
           true,
           {"moist, rich soil (acid soil keeps blue flowers blue)",
            "feuchten, nährstoffreichen Boden (saurer Boden hält blaue Blüten blau)",
            "un sol frais et riche (un sol acide garde les fleurs bleues)",
            "un suelo húmedo y rico (el suelo ácido mantiene azules las flores azules)",
            "تربة رطبة غنية (التربة الحمضية تُبقي الأزهار الزرقاء زرقاء)"},
           {"vine weevil and capsid bugs", "Dickmaulrüssler und Weichwanzen",
            "l’otiorhynque et les punaises capsides", "el otiorrinco y las chinches míridas",
            "سوسة الكرمة والبق الكبسي"},
           {"Leave old flower heads on over winter, then cut back to a pair of fat buds in "
            "spring.",
            "Alte Blütenstände über den Winter stehen lassen, dann im Frühjahr bis auf ein "
            "kräftiges Knospenpaar zurückschneiden.",
            "Laisser les vieilles fleurs en hiver, puis rabattre au printemps au-dessus d’une "
            "paire de bourgeons bien formés.",
            "Dejar las flores viejas durante el invierno y en primavera cortar por encima de un "
            "par de yemas gruesas.",
            "اترك رؤوس الأزهار القديمة طوال الشتاء، ثم قصّها في الربيع حتى زوج من البراعم "
            "الممتلئة."},
           compost::ericaceous,
           feed::ericaceous,
           "Acid soil",
           Shape::Flower,
           4,
           "#6f9ed8",
           "#d6e4f5"},
    Family{"Iridaceae",
           {"iris family", "Schwertliliengewächse", "iridacées", "iridáceas", "الفصيلة السوسنية"},
           {"irises, crocuses, gladioli and freesias",
            "Schwertlilien, Krokusse, Gladiolen und Freesien", "iris, crocus, glaïeuls et freesias",
            "lirios, azafranes, gladiolos y fresias", "السوسن والزعفران والدلبوث والفريزيا"},
           1,
           true,
           {"sunny, well-drained soil", "sonnigen, gut durchlässigen Boden",
            "un sol ensoleillé et bien drainé", "un suelo soleado y bien drenado",
            "تربة مشمسة جيدة التصريف"},
           {"iris sawfly and slugs", "Schwertlilien-Blattwespe und Schnecken",
            "la tenthrède de l’iris et les limaces", "la mosca de sierra del lirio y las babosas",
            "ذبابة السوسن المنشارية والبزاقات"},
           {"Cut flowered stems down and divide crowded clumps every few years after flowering.",
            "Verblühte Stiele abschneiden und dichte Horste alle paar Jahre nach der Blüte "
            "teilen.",
            "Couper les tiges défleuries et diviser les touffes trop denses tous les quelques ans "
            "après la floraison.",
            "Cortar los tallos florecidos y dividir las matas apretadas cada pocos años tras la "
            "floración.",
            "اقطع السيقان التي أزهرت، وقسّم الكتل المزدحمة كل بضع سنوات بعد الإزهار."},
           compost::bulb,
           feed::bulb,
           "Bulb care",
           Shape::Flower,
           6,
           "#7b5cc9",
           "#f4d03f"},
    Family{"Lamiaceae",
           {"mint family", "Lippenblütler", "lamiacées", "lamiáceas", "الفصيلة الشفوية"},
           {"mint, basil, lavender, rosemary and sage",
            "Minze, Basilikum, Lavendel, Rosmarin und Salbei",
            "menthe, basilic, lavande, romarin et sauge",
            "menta, albahaca, lavanda, romero y salvia",
            "النعناع والريحان والخزامى وإكليل الجبل والمريمية"},
           1,
           true,
           {"light, well-drained soil", "leichten, gut durchlässigen Boden",
            "un sol léger et bien drainé", "un suelo ligero y bien drenado",
            "تربة خفيفة جيدة التصريف"},
           {"rosemary beetle and mint rust", "Rosmarinkäfer und Minzrost",
            "la chrysomèle du romarin et la rouille de la menthe",
            "el escarabajo del romero y la roya de la menta", "خنفساء إكليل الجبل وصدأ النعناع"},
           {"Trim lavender after flowering without cutting into old wood; pinch out basil tips.",
            "Lavendel nach der Blüte schneiden, ohne ins alte Holz zu gehen; Basilikumspitzen "
            "auskneifen.",
            "Tailler la lavande après la floraison sans couper dans le vieux bois ; pincer les "
            "pointes du basilic.",
            "Recortar la lavanda tras la floración sin cortar la madera vieja; despuntar la "
            "albahaca.",
            "قلّم الخزامى بعد الإزهار دون القطع في الخشب القديم، واقرص أطراف الريحان."},
           compost::seedAndHerb,
           feed::seaweed,
           "Herb harvest",
           Shape::Flower,
           5,
           "#a883d8",
           "#6c4fa3"},
    Family{"Liliaceae",
           {"lily family", "Liliengewächse", "liliacées", "liliáceas", "الفصيلة الزنبقية"},
           {"lilies, tulips and fritillaries", "Lilien, Tulpen und Schachbrettblumen",
            "lis, tulipes et fritillaires", "azucenas, tulipanes y fritilarias",
            "الزنبق والتوليب والفريتيلاريا"},
           1,
           true,
           {"deep, well-drained soil", "tiefgründigen, gut durchlässigen Boden",
            "un sol profond et bien drainé", "un suelo profundo y bien drenado",
            "تربة عميقة جيدة التصريف"},
           {"lily beetle and grey mould", "Lilienhähnchen und Grauschimmel",
            "le criocère du lis et la pourriture grise",
            "el escarabajo de la azucena y la podredumbre gris", "خنفساء الزنبق والعفن الرمادي"},
           {"Deadhead, then let the stems die back before cutting them down.",
            "Verblühtes entfernen, dann die Stängel einziehen lassen, bevor man sie abschneidet.",
            "Supprimer les fleurs fanées, puis laisser les tiges se dessécher avant de les "
            "couper.",
            "Quitar las flores marchitas y dejar que los tallos se sequen antes de cortarlos.",
            "أزل الأزهار الذابلة، ثم اترك السيقان تذبل قبل قطعها."},
           compost::bulb,
           feed::bulb,
           "Bulb care",
           Shape::Flower,
           6,
           "#f08a4b",
           "#8e3b1f"},
    Family{"Orchidaceae",
           {"orchid family", "Orchideen", "orchidacées", "orquidáceas", "الفصيلة السحلبية"},
           {"moth orchids, cymbidiums and slipper orchids",
            "Schmetterlingsorchideen, Cymbidien und Frauenschuhe",
            "phalaenopsis, cymbidiums et sabots de Vénus",
            "orquídeas mariposa, cymbidiums y zapatitos de Venus",
            "أوركيد الفراشة والسيمبيديوم وأوركيد الخف"},
           1,
           false,
           {"bark-based orchid compost", "Orchideensubstrat aus Rinde",
            "un substrat pour orchidées à base d’écorce",
            "un sustrato para orquídeas a base de corteza", "تربة أوركيد أساسها اللحاء"},
           mealybugsAndScale,
           {"Cut the flower spike above a node once the last bloom fades.",
            "Den Blütenstiel über einem Knoten abschneiden, sobald die letzte Blüte welkt.",
            "Couper la hampe florale au-dessus d’un nœud quand la dernière fleur fane.",
            "Cortar la vara floral por encima de un nudo cuando se marchite la última flor.",
            "اقطع الشمراخ الزهري فوق عقدة حين تذبل آخر زهرة."},
           compost::orchidBark,
           feed::orchid,
           "Humidity",
           Shape::Flower,
           5,
           "#d770c0",
           "#fff3b0"},
    Family{"Poaceae",
           {"grass family", "Süßgräser", "poacées", "poáceas", "الفصيلة النجيلية"},
           {"lawn grasses, bamboos and ornamental grasses", "Rasengräser, Bambus und Ziergräser",
            "graminées à gazon, bambous et graminées ornementales",
            "céspedes, bambúes y gramíneas ornamentales",
            "أعشاب المروج والخيزران والأعشاب التزيينية"},
           1,
           true,
           {"most soils", "die meisten Böden", "la plupart des sols", "la mayoría de los suelos",
            "معظم أنواع التربة"},
           {"chafer grubs and leatherjackets", "Engerlinge und Schnakenlarven",
            "les vers blancs et les larves de tipules",
            "las larvas de escarabajo y las larvas de típula", "يرقات الجُعَل ويرقات ذباب الكركي"},
           {"Cut deciduous grasses back in late winter; comb dead leaves out of evergreen ones.",
            "Sommergrüne Gräser im Spätwinter zurückschneiden; aus immergrünen das tote Laub "
            "auskämmen.",
            "Rabattre les graminées caduques en fin d’hiver ; peigner les feuilles mortes des "
            "persistantes.",
            "Recortar las gramíneas caducas a finales del invierno; peinar las hojas secas de "
            "las perennes.",
            "قصّ الأعشاب المتساقطة الأوراق في أواخر الشتاء، ومشّط الأوراق الميتة من الدائمة "
            "الخضرة."},
           compost::topDressing,
           feed::lawn,
           "Lawn care",
           Shape::Grass,
           0,
           "#c8b560",
           "#7f9c3a"},
    Family{"Ranunculaceae",
           {"buttercup family", "Hahnenfußgewächse", "renonculacées", "ranunculáceas",
            "الفصيلة الحوذانية"},
           {"clematis, delphiniums, hellebores and anemones",
            "Clematis, Rittersporn, Christrosen und Anemonen",
            "clématites, delphiniums, hellébores et anémones",
            "clemátides, espuelas de caballero, eléboros y anémonas",
            "الياسمين البري والعايق والخربق وشقائق النعمان"},
           1,
           true,
           {"rich, moist, well-drained soil", "nährstoffreichen, feuchten, gut durchlässigen Boden",
            "un sol riche, frais et bien drainé", "un suelo rico, húmedo y bien drenado",
            "تربة غنية رطبة جيدة التصريف"},
           {"slugs and clematis wilt", "Schnecken und Clematiswelke",
            "les limaces et le flétrissement de la clématite",
            "las babosas y la marchitez de la clemátide", "البزاقات وذبول الياسمين البري"},
           {"Prune clematis by its group; cut old hellebore leaves off in winter.",
            "Clematis nach ihrer Schnittgruppe schneiden; alte Christrosenblätter im Winter "
            "entfernen.",
            "Tailler les clématites selon leur groupe ; couper les vieilles feuilles des "
            "hellébores en hiver.",
            "Podar las clemátides según su grupo; cortar las hojas viejas de los eléboros en "
            "invierno.",
            "قلّم الياسمين البري حسب مجموعته، واقطع أوراق الخربق القديمة في الشتاء."},
           compost::peatFree,
           feed::flowering,
           "Deadheading",
           Shape::Flower,
           5,
           "#4c7bd9",
           "#f1e05a"},
    Family{"Rosaceae",
           {"rose family", "Rosengewächse", "rosacées", "rosáceas", "الفصيلة الوردية"},
           {"roses, apples, strawberries and hawthorns", "Rosen, Äpfel, Erdbeeren und Weißdorn",
            "rosiers, pommiers, fraisiers et aubépines", "rosales, manzanos, fresas y espinos",
            "الورد والتفاح والفراولة والزعرور"},
           1,
           true,
           {"rich, well-drained soil", "nährstoffreichen, gut durchlässigen Boden",
            "un sol riche et bien drainé", "un suelo rico y bien drenado",
            "تربة غنية جيدة التصريف"},
           {"aphids, black spot and rust", "Blattläuse, Sternrußtau und Rost",
            "les pucerons, la maladie des taches noires et la rouille",
            "los pulgones, la mancha negra y la roya", "المنّ والبقعة السوداء والصدأ"},
           {"Prune roses in late winter to an outward-facing bud; thin apples in early summer.",
            "Rosen im Spätwinter über einer nach außen weisenden Knospe schneiden; Äpfel im "
            "Frühsommer ausdünnen.",
            "Tailler les rosiers en fin d’hiver au-dessus d’un œil tourné vers l’extérieur ; "
            "éclaircir les pommes au début de l’été.",
            "Podar los rosales a finales del invierno sobre una yema que mire hacia fuera; "
            "aclarar las manzanas a principios del verano.",
            "قلّم الورد في أواخر الشتاء فوق برعم يتجه إلى الخارج، وخفّف ثمار التفاح في أوائل "
            "الصيف."},
           compost::peatFree,
           feed::rose,
           "Deadheading",
           Shape::Flower,
           5,
           "#e0475b",
           "#f6d55c"},
    Family{"Solanaceae",
           {"nightshade family", "Nachtschattengewächse", "solanacées", "solanáceas",
            "الفصيلة الباذنجانية"},
           {"tomatoes, peppers, potatoes and petunias", "Tomaten, Paprika, Kartoffeln und Petunien",
            "tomates, poivrons, pommes de terre et pétunias",
            "tomates, pimientos, patatas y petunias", "الطماطم والفلفل والبطاطا والبتونيا"},
           2,
           false,
           {"rich, fertile soil", "nährstoffreichen, fruchtbaren Boden", "un sol riche et fertile",
            "un suelo rico y fértil", "تربة غنية خصبة"},
           {"blight, whitefly and aphids", "Kraut- und Braunfäule, Weiße Fliege und Blattläuse",
            "le mildiou, l’aleurode et les pucerons", "el mildiu, la mosca blanca y los pulgones",
            "اللفحة والذبابة البيضاء والمنّ"},
           {"Pinch out tomato side shoots and stop cordons after the fourth truss.",
            "Seitentriebe der Tomaten ausgeizen und Stabtomaten nach dem vierten Fruchtstand "
            "kappen.",
            "Supprimer les gourmands des tomates et étêter les tiges après le quatrième bouquet.",
            "Quitar los chupones de las tomateras y despuntar el tallo tras el cuarto racimo.",
            "أزل الفروع الجانبية للطماطم وأوقف الساق الرئيسية بعد العنقود الرابع."},
           compost::richVegetable,
           feed::tomato,
           "Harvest",
           Shape::Flower,
           5,
           "#f2d94e",
           "#5b8c2a"},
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

// A sentence of the language with the family's or a product's words in its named places.
template <typename... Named>
std::string sentence(const Words& pattern, res::Language language, const Named&... named) {
    return capitalised(fmt::format(fmt::runtime(in(pattern, language)), named...));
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
    static constexpr Words likes{"{common} ({examples}) likes {soil}.",
                                 "{common} ({examples}) mögen {soil}.",
                                 "Les {common} ({examples}) aiment {soil}.",
                                 "Las {common} ({examples}) se dan bien en {soil}.",
                                 "تنمو {common} ({examples}) جيدًا في {soil}."};
    return {{std::string(in(byNeed[family.water][season], language)),
             sentence(likes, language, fmt::arg("common", in(family.common, language)),
                      fmt::arg("examples", in(family.examples, language)),
                      fmt::arg("soil", in(family.soil, language)))}};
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
    static constexpr Words resume{
        "Resume in spring with {}.", "Im Frühjahr wieder mit {} beginnen.",
        "Reprendre au printemps avec le produit « {} ».", "Reanudar en primavera con {}.",
        "استأنف التسميد في الربيع باستخدام {}."};
    static constexpr Words strength{
        "Use {} at the strength on the label.",
        "{} in der auf dem Etikett angegebenen Stärke verwenden.",
        "Utiliser le produit « {} » à la dose indiquée sur l’étiquette.",
        "Usar {} a la dosis indicada en la etiqueta.", "استخدم {} بالتركيز المذكور على الملصق."};
    const auto& detail = season == Winter || season == Autumn ? resume : strength;
    return {{std::string(in(bySeason[season], language)),
             sentence(detail, language, in(family.feedProduct, language))}};
}

std::vector<Advice> pruning(const Family& family, Season season, res::Language language) {
    static constexpr std::array<Words, 4> bySeason{{
        {"The dormant season: the time for structural cuts on hardy plants.",
         "Die Ruhezeit: Zeit für den Formschnitt winterharter Pflanzen.",
         "La saison de repos : le moment des tailles de structure sur les plantes rustiques.",
         "La época de reposo: el momento de las podas de formación en plantas resistentes.",
         "موسم السكون: وقت التقليم التشكيلي للنباتات المتحملة للصقيع."},
        {"Cut out frost damage once new growth shows.",
         "Frostschäden herausschneiden, sobald der Neuaustrieb sichtbar ist.",
         "Supprimer les parties gelées dès que la nouvelle pousse apparaît.",
         "Cortar los daños de las heladas en cuanto aparezcan brotes nuevos.",
         "اقطع ما أتلفه الصقيع حالما يظهر النمو الجديد."},
        {"Deadhead and pinch out to keep plants tidy.",
         "Verblühtes entfernen und entspitzen, damit die Pflanzen ordentlich bleiben.",
         "Supprimer les fleurs fanées et pincer pour garder des plantes nettes.",
         "Quitar las flores marchitas y despuntar para mantener las plantas ordenadas.",
         "أزل الأزهار الذابلة واقرص الأطراف لتبقى النباتات مرتبة."},
        {"Tidy lightly and leave hard pruning until late winter.",
         "Nur leicht aufräumen und den starken Rückschnitt bis zum Spätwinter lassen.",
         "Nettoyer légèrement et attendre la fin de l’hiver pour les tailles sévères.",
         "Limpiar ligeramente y dejar la poda fuerte para finales del invierno.",
         "نظّف تنظيفًا خفيفًا وأجّل التقليم الجائر إلى أواخر الشتاء."},
    }};
    return {
        {std::string(in(family.pruning, language)), std::string(in(bySeason[season], language))}};
}

std::vector<Advice> repotting(const Family& family, Season season, res::Language language) {
    // Advice, then its detail with the family's compost, by season.
    static constexpr std::array<std::array<Words, 2>, 4> bySeason{{
        {{{"Do not repot while the plant rests.", "Nicht umtopfen, solange die Pflanze ruht.",
           "Ne pas rempoter pendant le repos de la plante.",
           "No trasplantar mientras la planta descansa.", "لا تنقلها إلى أصيص آخر في فترة راحتها."},
          {"Plan for spring: {} suits it.", "Für das Frühjahr vormerken: {} passt zu ihr.",
           "À prévoir pour le printemps : le produit « {} » lui convient.",
           "Para la primavera: le conviene {}.", "خطّط للربيع: يناسبها {}."}}},
        {{{"Repot now, one pot size up.", "Jetzt umtopfen, eine Topfgröße größer.",
           "Rempoter maintenant, dans un pot d’une taille au-dessus.",
           "Trasplantar ahora a una maceta un tamaño mayor.",
           "انقلها الآن إلى أصيص أكبر بمقاس واحد."},
          {"Use {} and water in well.", "{} verwenden und gut angießen.",
           "Utiliser le produit « {} » et bien arroser.", "Usar {} y regar bien.",
           "استخدم {} واسقِها جيدًا."}}},
        {{{"Repot only if roots fill the pot.", "Nur umtopfen, wenn die Wurzeln den Topf füllen.",
           "Ne rempoter que si les racines remplissent le pot.",
           "Trasplantar solo si las raíces llenan la maceta.",
           "لا تنقلها إلا إذا ملأت الجذور الأصيص."},
          {"Use {}; keep out of hot sun for a week.",
           "{} verwenden; eine Woche lang vor praller Sonne schützen.",
           "Utiliser le produit « {} » ; tenir à l’abri du plein soleil pendant une semaine.",
           "Usar {}; mantener a resguardo del sol fuerte durante una semana.",
           "استخدم {}، وأبعدها عن الشمس الحارقة أسبوعًا."}}},
        {{{"Leave repotting until spring.", "Mit dem Umtopfen bis zum Frühjahr warten.",
           "Attendre le printemps pour rempoter.", "Dejar el trasplante para la primavera.",
           "أجّل نقلها إلى أصيص آخر حتى الربيع."},
          {"Top-dress with fresh {} instead.", "Stattdessen die oberste Schicht erneuern mit: {}.",
           "Renouveler plutôt la couche de surface avec le produit « {} ».",
           "En su lugar, renovar la capa superior con {}.",
           "بدلًا من ذلك جدّد الطبقة العليا باستخدام {}."}}},
    }};
    const auto& [advice, detail] = bySeason[season];
    return {{std::string(in(advice, language)),
             sentence(detail, language, in(family.soilProduct, language))}};
}

std::vector<Advice> pestControl(const Family& family, Season season, res::Language language) {
    static constexpr std::array<Words, 4> bySeason{{
        {"Check stored bulbs and indoor plants; clean pots and tools.",
         "Gelagerte Zwiebeln und Zimmerpflanzen kontrollieren; Töpfe und Werkzeug reinigen.",
         "Contrôler les bulbes stockés et les plantes d’intérieur ; nettoyer pots et outils.",
         "Revisar los bulbos almacenados y las plantas de interior; limpiar macetas y "
         "herramientas.",
         "افحص الأبصال المخزّنة والنباتات الداخلية، ونظّف الأصص والأدوات."},
        {"Check new shoots weekly and squash early colonies.",
         "Junge Triebe wöchentlich prüfen und erste Kolonien zerdrücken.",
         "Inspecter les jeunes pousses chaque semaine et écraser les premières colonies.",
         "Revisar los brotes nuevos cada semana y aplastar las primeras colonias.",
         "افحص النموات الجديدة كل أسبوع واسحق المستعمرات الأولى."},
        {"Look under the leaves; encourage ladybirds and birds.",
         "Blattunterseiten ansehen; Marienkäfer und Vögel fördern.",
         "Regarder sous les feuilles ; favoriser coccinelles et oiseaux.",
         "Mirar bajo las hojas; favorecer a mariquitas y pájaros.",
         "انظر تحت الأوراق، وشجّع الدعسوقيات والطيور."},
        {"Clear fallen leaves where pests spend the winter.",
         "Falllaub entfernen, in dem Schädlinge überwintern.",
         "Ramasser les feuilles mortes où les ravageurs passent l’hiver.",
         "Retirar las hojas caídas donde las plagas pasan el invierno.",
         "اجمع الأوراق المتساقطة التي تقضي فيها الآفات الشتاء."},
    }};
    static constexpr Words watch{"Watch for {}.", "Auf {} achten.", "Surveiller {}.", "Vigilar {}.",
                                 "راقب {}."};
    return {{sentence(watch, language, in(family.pests, language)),
             std::string(in(bySeason[season], language))}};
}

// Sizes as each language writes them; a count is written out for each one used.
namespace size {
constexpr Words onePiece{"1 piece", "1 Stück", "1 pièce", "1 unidad", "قطعة واحدة"};
constexpr Words fivePieces{"5 pieces", "5 Stück", "5 pièces", "5 unidades", "5 قطع"};
constexpr Words tenPieces{"10 pieces", "10 Stück", "10 pièces", "10 unidades", "10 قطع"};
constexpr Words onePair{"1 pair", "1 Paar", "1 paire", "1 par", "زوج واحد"};
constexpr Words onePack{"1 pack", "1 Packung", "1 paquet", "1 paquete", "عبوة واحدة"};
constexpr Words oneKit{"1 kit", "1 Set", "1 kit", "1 kit", "طقم واحد"};
constexpr Words litre1{"1 l", "1 l", "1 l", "1 l", "1 لتر"};
constexpr Words litres5{"5 l", "5 l", "5 l", "5 l", "5 لتر"};
constexpr Words litres10{"10 l", "10 l", "10 l", "10 l", "10 لتر"};
constexpr Words litres20{"20 l", "20 l", "20 l", "20 l", "20 لتر"};
constexpr Words litres30{"30 l", "30 l", "30 l", "30 l", "30 لتر"};
constexpr Words litres40{"40 l", "40 l", "40 l", "40 l", "40 لتر"};
constexpr Words kilo1{"1 kg", "1 kg", "1 kg", "1 kg", "1 كغ"};
constexpr Words kilos20{"20 kg", "20 kg", "20 kg", "20 kg", "20 كغ"};
constexpr Words millilitres500{"500 ml", "500 ml", "500 ml", "500 ml", "500 مل"};
constexpr Words millilitres750{"750 ml", "750 ml", "750 ml", "750 ml", "750 مل"};
constexpr Words centimetres25{"25 cm", "25 cm", "25 cm", "25 cm", "25 سم"};
constexpr Words centimetres30{"30 cm", "30 cm", "30 cm", "30 cm", "30 سم"};
constexpr Words sheet2x4{"2 x 4 m", "2 × 4 m", "2 × 4 m", "2 × 4 m", "2 × 4 م"};
constexpr Words sheet2x5{"2 x 5 m", "2 × 5 m", "2 × 5 m", "2 × 5 m", "2 × 5 م"};
constexpr Words canes10x18{"10 x 1.8 m", "10 × 1,8 m", "10 × 1,8 m", "10 × 1,8 m", "10 × 1.8 م"};
} // namespace size

struct Product {
    Words name;
    Words size;
    int pence;
};

std::vector<Product> productsOf(const Family& family, std::string_view topic) {
    if (topic == "Watering") {
        return {{{"Long-spout watering can", "Gießkanne mit langem Ausguss", "Arrosoir à long bec",
                  "Regadera de pico largo", "مرشّة سقي طويلة الفوهة"},
                 size::litres10,
                 1899},
                {{"Soil moisture meter", "Bodenfeuchtemesser", "Humidimètre de sol",
                  "Medidor de humedad del suelo", "مقياس رطوبة التربة"},
                 size::onePiece,
                 1249},
                {{"Self-watering pot", "Selbstbewässerungstopf", "Pot à réserve d’eau",
                  "Maceta autorriego", "أصيص ذاتي السقي"},
                 size::centimetres25,
                 1599}};
    }
    if (topic == "Soil and compost") {
        return {{family.soilProduct, size::litres40, 899},
                {{"Horticultural grit", "Gartenkies", "Gravier horticole", "Grava hortícola",
                  "حصى زراعي"},
                 size::kilos20,
                 749},
                {{"Leaf mould", "Lauberde", "Terreau de feuilles", "Mantillo de hojas",
                  "سماد الأوراق المتحللة"},
                 size::litres20,
                 599}};
    }
    if (topic == "Feeding") {
        return {{family.feedProduct, size::litre1, 699},
                {{"Seaweed extract", "Algenextrakt", "Extrait d’algues", "Extracto de algas",
                  "مستخلص الأعشاب البحرية"},
                 size::litre1,
                 899},
                {{"Slow-release granules", "Langzeitdünger-Granulat", "Granulés à libération lente",
                  "Gránulos de liberación lenta", "حبيبات بطيئة الإطلاق"},
                 size::kilo1,
                 799}};
    }
    if (topic == "Pest control") {
        return {{{"Insecticidal soap spray", "Schmierseifen-Spray", "Savon insecticide en spray",
                  "Jabón insecticida en espray", "بخاخ صابون مبيد للحشرات"},
                 size::millilitres750,
                 649},
                {{"Yellow sticky traps", "Gelbtafeln", "Pièges jaunes englués",
                  "Trampas adhesivas amarillas", "مصائد صفراء لاصقة"},
                 size::tenPieces,
                 499},
                {{"Nematode biological control", "Nematoden zur biologischen Bekämpfung",
                  "Nématodes de lutte biologique", "Nematodos para control biológico",
                  "نيماتودا للمكافحة الحيوية"},
                 size::onePack,
                 1399}};
    }
    if (topic == "Pruning") {
        return {
            {{"Bypass secateurs", "Gartenschere mit Bypass-Schnitt", "Sécateur à lames croisantes",
              "Tijeras de podar de corte bypass", "مقص تقليم بشفرتين متقاطعتين"},
             size::onePiece,
             2499},
            {{"Folding pruning saw", "Klappsäge", "Scie d’élagage pliante",
              "Serrucho de poda plegable", "منشار تقليم قابل للطي"},
             size::onePiece,
             1999},
            {{"Thornproof gloves", "Dornenfeste Handschuhe", "Gants anti-épines",
              "Guantes antiespinas", "قفازات مقاومة للأشواك"},
             size::onePair,
             1299}};
    }
    if (topic != family.extraTopic) {
        return {};
    }
    static constexpr std::array<std::pair<std::string_view, std::array<Product, 2>>, 10> extras{{
        {"Winter rest",
         {{{{"Frost fleece", "Wintervlies", "Voile d’hivernage", "Manta térmica antiheladas",
             "غطاء واقٍ من الصقيع"},
            size::sheet2x5,
            899},
           {{"Min-max thermometer", "Min-Max-Thermometer", "Thermomètre mini-maxi",
             "Termómetro de máximas y mínimas", "مقياس حرارة للدرجتين الدنيا والعليا"},
            size::onePiece,
            1099}}}},
        {"Humidity",
         {{{{"Humidity tray", "Verdunstungsschale", "Plateau d’humidité", "Bandeja de humedad",
             "صينية ترطيب"},
            size::centimetres30,
            1199},
           {{"Fine mister", "Feinsprüher", "Brumisateur", "Pulverizador fino", "بخاخ رذاذ ناعم"},
            size::millilitres500,
            699}}}},
        {"Harvest",
         {{{{"Harvest trug", "Erntekorb", "Panier de récolte", "Cesta de cosecha", "سلة حصاد"},
            size::litres30,
            1599},
           {{"Plant supports", "Pflanzenstützen", "Supports pour plantes", "Soportes para plantas",
             "دعامات للنباتات"},
            size::fivePieces,
            899}}}},
        {"Acid soil",
         {{{{"Soil pH test kit", "Boden-pH-Testset", "Kit de test du pH du sol",
             "Kit de análisis de pH del suelo", "عدة فحص حموضة التربة"},
            size::oneKit,
            799},
           {{"Sulphur chips", "Schwefelgranulat", "Soufre en granulés", "Azufre granulado",
             "رقائق الكبريت"},
            size::kilo1,
            699}}}},
        {"Lawn care",
         {{{{"Spring-tine lawn rake", "Federrechen", "Râteau à gazon à dents souples",
             "Rastrillo de púas flexibles", "مشط عشب بأسنان نابضية"},
            size::onePiece,
            1699},
           {{"Hard-wearing lawn seed", "Strapazierrasen-Saatgut", "Semences de gazon résistant",
             "Semillas de césped resistente", "بذور عشب متين"},
            size::kilo1,
            1299}}}},
        {"Supports",
         {{{{"Bamboo canes", "Bambusstäbe", "Tuteurs en bambou", "Cañas de bambú",
             "أعواد الخيزران"},
            size::canes10x18,
            599},
           {{"Pea and bean netting", "Rankhilfenetz für Erbsen und Bohnen",
             "Filet à pois et haricots", "Malla para guisantes y judías",
             "شبكة للبازلاء والفاصولياء"},
            size::sheet2x5,
            649}}}},
        {"Bulb care",
         {{{{"Bulb planter", "Blumenzwiebelpflanzer", "Plantoir à bulbes", "Plantador de bulbos",
             "أداة غرس الأبصال"},
            size::onePiece,
            899},
           {{"Bulb fibre", "Zwiebelfaser-Substrat", "Fibre pour bulbes", "Fibra para bulbos",
             "ألياف للأبصال"},
            size::litres5,
            499}}}},
        {"Herb harvest",
         {{{{"Herb scissors", "Kräuterschere", "Ciseaux à herbes", "Tijeras para hierbas",
             "مقص أعشاب"},
            size::onePiece,
            999},
           {{"Drying rack", "Trockengestell", "Séchoir", "Secadero", "رف تجفيف"},
            size::onePiece,
            1499}}}},
        {"Deadheading",
         {{{{"Flower snips", "Blumenschere", "Ciseaux à fleurs", "Tijeras para flores",
             "مقص أزهار"},
            size::onePiece,
            1099},
           {{"Garden kneeler", "Kniebank für den Garten", "Agenouilloir de jardin",
             "Reclinatorio de jardín", "مسند ركبتين للحديقة"},
            size::onePiece,
            1499}}}},
        {"Netting",
         {{{{"Butterfly netting", "Schmetterlingsschutznetz", "Filet anti-papillons",
             "Malla antimariposas", "شبكة واقية من الفراشات"},
            size::sheet2x4,
            899},
           {{"Brassica collars", "Kohlkragen", "Collerettes pour choux", "Collarines para coles",
             "أطواق للملفوف"},
            size::tenPieces,
            499}}}},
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
        advice = pruning(family, season, language);
        break;
    case 3:
        advice = repotting(family, season, language);
        break;
    case 4:
        advice = pestControl(family, season, language);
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

std::vector<std::string> productsFor(const Family& family, std::string_view topic,
                                     res::Language language) {
    std::vector<std::string> names;
    for (const auto& product : productsOf(family, topic)) {
        names.emplace_back(in(product.name, language));
    }
    return names;
}

std::vector<Offer> offersFor(const Family& family, std::string_view topic, std::string_view product,
                             res::Language language) {
    static constexpr Words valuePack{"{}, value pack", "{}, Vorteilspack", "{}, lot économique",
                                     "{}, pack ahorro", "{}، عبوة اقتصادية"};
    static constexpr Words premium{"{}, premium", "{}, Premium", "{}, haut de gamme", "{}, prémium",
                                   "{}، فاخر"};
    static constexpr Words twice{"2 x {}", "2 × {}", "2 × {}", "2 × {}", "2 × {}"};
    for (const auto& candidate : productsOf(family, topic)) {
        // Named in any language: the person may have changed it since the products came.
        if (std::find(candidate.name.begin(), candidate.name.end(), product) ==
            candidate.name.end()) {
            continue;
        }
        const auto name = in(candidate.name, language);
        const auto size = in(candidate.size, language);
        return {{std::string(name), "Green Thumb Garden Centre", std::string(size),
                 price(candidate.pence)},
                {sentence(valuePack, language, name), "The Potting Shed",
                 sentence(twice, language, size), price(candidate.pence * 18 / 10)},
                {sentence(premium, language, name), "Rootstock Supplies", std::string(size),
                 price(candidate.pence * 135 / 100)}};
    }
    return {};
}

} // namespace service
