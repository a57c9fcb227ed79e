/*
 * Reads the plant data files into families and per-language texts, checks them thoroughly, and
 * answers the service's questions about advice, topics, products and offers from them. read parses
 * plants.json and one text file per language, compares every language with English, checks the
 * names plants.json uses, builds each Family and then makes every answer once, collecting problems
 * instead of stopping. data() runs read once on the built-in files and throws on the first
 * problem, and every public query goes through it. problemsOf runs the same read on any given set
 * without keeping the result.
 */
#include "PlantData.hpp"

#include "service/DataFiles.hpp"

#include <resources/Resources.hpp>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

namespace service {
namespace embedded {
// Generated from data/ by the build.
std::vector<std::pair<std::string_view, std::string_view>> plantDataFiles();
} // namespace embedded

DataFiles builtInDataFiles() {
    return embedded::plantDataFiles();
}

namespace {

// Entries keep the order they are written in, as translators read them.
using Json = nlohmann::ordered_json;
using Pointer = Json::json_pointer;

// Positions in these arrays are meaningful: Family::water and Family::shape are indices into
// waterNeeds and shapeNames, Season follows seasonNames, and ownProducts[0] selects the family's
// compost while any other own product selects its feed.
constexpr std::array<std::string_view, 4> seasonNames{"winter", "spring", "summer", "autumn"};
constexpr std::array<std::string_view, 3> waterNeeds{"dry", "moderate", "moist"};
constexpr std::array<std::string_view, 4> shapeNames{"flower", "cactus", "rosette", "grass"};
constexpr std::array<std::string_view, 2> ownProducts{"compost", "feed"};

std::size_t indexOf(res::Language language) {
    return static_cast<std::size_t>(language);
}

// Empty tokens are skipped, so at("families", name) with an empty name points at /families itself.
// Callers that check for texts must therefore reject empty names first.
Pointer at(std::string_view first, std::string_view second = {}, std::string_view third = {},
           std::string_view fourth = {}) {
    Pointer pointer;
    for (auto token : {first, second, third, fourth}) {
        if (!token.empty()) {
            pointer /= std::string(token);
        }
    }
    return pointer;
}

// The files, read: what is the same in every language, and each language's texts.
struct Data {
    // plants holds what all languages share. texts holds one parsed file per res::Language
    // position. families is filled only after every check before it has passed.
    Json plants = Json::object();
    std::array<Json, res::LanguageCount> texts;
    std::vector<Family> families;

    // Throws a JSON exception when the entry is missing or is not a string, which is how a gap in
    // the data surfaces in checkAnswers and in the queries.
    const std::string& text(res::Language language, const Pointer& pointer) const {
        return texts[indexOf(language)].at(pointer).get_ref<const std::string&>();
    }
    // Gathers the same entry from every language, in res::Language order.
    Texts textsAt(const Pointer& pointer) const {
        Texts all;
        for (std::size_t i = 0; i < res::LanguageCount; ++i) {
            all[i] = text(static_cast<res::Language>(i), pointer);
        }
        return all;
    }
};

// A text as it reads: the soft hyphens of the data files mark where a long word may break when
// shown, and are no part of a value the application sends back.
std::string asRead(std::string_view text) {
    static constexpr std::string_view softHyphen = "\u00ad";
    std::string read;
    read.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at, softHyphen.size()) == softHyphen) {
            at += softHyphen.size();
        } else {
            read += text[at++];
        }
    }
    return read;
}

// Whether one of `names` reads as `value`.
bool namedBy(const Texts& names, std::string_view value) {
    // Soft hyphens are removed on both sides, so a name typed without them still matches the
    // stored text that has them.
    const auto read = asRead(value);
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return asRead(name) == read; });
}

// Returns names.size() when the name is absent; callers compare the result against that size.
template <typename Names> std::size_t positionIn(const Names& names, std::string_view name) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

// Positions are cast to enums and indices without checking, which relies on checkNames having
// accepted the water and shape names first. Any missing text throws a JSON exception, which read
// reports as a layout problem.
Family familyOf(const Data& data, const Json& entry) {
    Family family;
    family.name = entry.at("name").get<std::string>();
    family.common = data.textsAt(at("families", family.name, "common"));
    family.examples = data.textsAt(at("families", family.name, "examples"));
    family.soil = data.textsAt(at("families", family.name, "soil"));
    family.pests = data.textsAt(at("families", family.name, "pests"));
    family.pruning = data.textsAt(at("families", family.name, "pruning"));
    family.water = static_cast<int>(positionIn(waterNeeds, entry.at("water").get<std::string>()));
    family.hardy = entry.at("hardy").get<bool>();
    family.compost = entry.at("compost").get<std::string>();
    family.feed = entry.at("feed").get<std::string>();
    family.extraTopic = entry.at("topic").get<std::string>();
    family.shape = static_cast<Shape>(positionIn(shapeNames, entry.at("shape").get<std::string>()));
    family.petals = entry.at("petals").get<int>();
    family.petalColour = entry.at("petalColour").get<std::string>();
    family.centreColour = entry.at("centreColour").get<std::string>();
    return family;
}

// The names a text has in braces ("{common}"), in order.
std::vector<std::string> placeholdersOf(std::string_view text) {
    std::vector<std::string> names;
    for (auto open = text.find('{'); open != std::string_view::npos;
         open = text.find('{', open + 1)) {
        const auto close = text.find('}', open);
        if (close == std::string_view::npos) {
            names.emplace_back(text.substr(open));
            break;
        }
        names.emplace_back(text.substr(open, close - open + 1));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Prints "none" for an empty list, so the problem message still reads sensibly.
std::string joined(const std::vector<std::string>& names) {
    std::string all;
    for (const auto& name : names) {
        all += (all.empty() ? "" : " ") + name;
    }
    return all.empty() ? "none" : all;
}

// A language's texts hold every entry of English and no other, each a text that is not empty
// and names the same placeholders.
void compareWithEnglish(const Json& english, const Json& other, const std::string& file,
                        const std::string& where, std::vector<std::string>& problems) {
    // Recurses through groups, building the path as it goes, so a missing key is reported as, for
    // example, "de.json lacks /families/x". English is also compared with itself, which is how
    // empty texts and non-text leaves inside en.json get reported.
    if (english.is_object()) {
        if (!other.is_object()) {
            problems.push_back(fmt::format("{}: {} is not a group of entries", file, where));
            return;
        }
        for (const auto& [key, value] : english.items()) {
            const auto found = other.find(key);
            if (found == other.end()) {
                problems.push_back(fmt::format("{} lacks {}/{}", file, where, key));
            } else {
                compareWithEnglish(value, *found, file, fmt::format("{}/{}", where, key), problems);
            }
        }
        for (const auto& [key, value] : other.items()) {
            if (!english.contains(key)) {
                problems.push_back(
                    fmt::format("{} holds {}/{}, which en.json does not", file, where, key));
            }
        }
    } else if (!english.is_string()) {
        problems.push_back(
            fmt::format("en.json: {} is neither a text nor a group of entries", where));
    } else if (!other.is_string()) {
        problems.push_back(fmt::format("{}: {} is not a text", file, where));
    } else if (other.get_ref<const std::string&>().empty()) {
        problems.push_back(fmt::format("{}: {} is empty", file, where));
    } else if (const auto theirs = placeholdersOf(other.get_ref<const std::string&>()),
               ours = placeholdersOf(english.get_ref<const std::string&>());
               theirs != ours) {
        problems.push_back(fmt::format("{}: {} names {} where en.json names {}", file, where,
                                       joined(theirs), joined(ours)));
    }
}

void need(bool holds, std::vector<std::string>& problems, const std::string& problem) {
    if (!holds) {
        problems.push_back(problem);
    }
}

// A missing key and a non-string value both give an empty string, so the checks treat them the
// same as a blank name.
std::string nameAt(const Json& entry, const char* key) {
    const auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// What plants.json names, the texts and the application know.
void checkNames(const Json& plants, const Json& english, std::vector<std::string>& problems) {
    const auto hasText = [&](std::string_view group, const std::string& name) {
        // The empty-name guard is needed because at() drops empty tokens, and an empty name would
        // otherwise test the group itself and pass.
        return !name.empty() && english.contains(at(group, name));
    };
    std::set<std::string> known;
    for (const auto& family : plants.at("families")) {
        const auto name = nameAt(family, "name");
        const auto where = fmt::format("plants.json: family {}", name);
        known.insert(name);
        need(positionIn(res::ChoiceItemTexts, name) < res::ChoiceItemTexts.size(), problems,
             fmt::format("{} is none of the application's choices", where));
        need(hasText("families", name), problems, fmt::format("{} has no texts in en.json", where));
        need(positionIn(waterNeeds, nameAt(family, "water")) < waterNeeds.size(), problems,
             fmt::format("{}: water is none of dry, moderate, moist", where));
        need(positionIn(shapeNames, nameAt(family, "shape")) < shapeNames.size(), problems,
             fmt::format("{}: shape is none of flower, cactus, rosette, grass", where));
        for (const char* product : {"compost", "feed"}) {
            need(hasText("products", nameAt(family, product)), problems,
                 fmt::format("{}: its {} is no product of en.json", where, product));
        }
        const auto topic = nameAt(family, "topic");
        // A topic must have a text and also a list under /products, because productEntriesOf reads
        // that list without checking.
        need(hasText("topics", topic) && plants.at("products").contains(topic), problems,
             fmt::format("{}: its topic {} is no topic with products", where, topic));
    }
    for (const auto choice : res::ChoiceItemTexts) {
        need(known.contains(std::string(choice)), problems,
             fmt::format("plants.json lacks the family {}", choice));
    }
    for (const auto& [name, texts] : english.at("families").items()) {
        need(known.contains(name), problems,
             fmt::format("en.json has texts for {}, no family", name));
    }
    for (const auto& topic : plants.at("commonTopics")) {
        const auto name = topic.get<std::string>();
        need(hasText("topics", name) && plants.at("products").contains(name), problems,
             fmt::format("plants.json: the topic {} is no topic with products", name));
    }
    for (const auto& [topic, products] : plants.at("products").items()) {
        need(hasText("topics", topic), problems,
             fmt::format("plants.json: products of {}, which en.json names no topic", topic));
        for (const auto& product : products) {
            const auto own = nameAt(product, "own");
            const auto name = nameAt(product, "product");
            // A product entry either names a product with its own text, or through "own" stands
            // for the family's compost or feed. The message joins both names, one of which is
            // normally empty.
            need(own.empty() ? hasText("products", name)
                             : positionIn(ownProducts, own) < ownProducts.size(),
                 problems,
                 fmt::format("plants.json: {} has a product {}{} that en.json does not name", topic,
                             name, own));
            need(hasText("sizes", nameAt(product, "size")), problems,
                 fmt::format("plants.json: {} has a size that en.json does not name", topic));
            need(product.contains("pence") && product.at("pence").is_number_integer() &&
                     product.at("pence").get<int>() > 0,
                 problems, fmt::format("plants.json: {} has a product without a price", topic));
        }
    }
    for (const auto& offer : plants.at("offers")) {
        need(hasText("offers", nameAt(offer, "kind")), problems,
             "plants.json: an offer of a kind that en.json does not name");
        need(!nameAt(offer, "shop").empty(), problems, "plants.json: an offer without a shop");
        need(offer.contains("percent") && offer.at("percent").is_number_integer() &&
                 offer.at("percent").get<int>() > 0,
             problems, "plants.json: an offer without a share of the price");
    }
}

// Declared here because checkAnswers calls them before they are defined.
std::vector<Advice> adviceOf(const Data& data, const Family& family, std::size_t task, int month,
                             res::Language language);
std::vector<std::string> productsOf(const Data& data, const Family& family, std::string_view topic,
                                    res::Language language);
std::vector<Offer> offersOf(const Data& data, const Family& family, std::string_view topic,
                            std::string_view product, res::Language language);
std::vector<std::string> topicsOf(const Data& data, const Family& family, res::Language language);

// Every answer the data makes, once in English (every other language has the same entries).
void checkAnswers(const Data& data, std::vector<std::string>& problems) {
    const auto english = res::Language::English;
    for (const auto& family : data.families) {
        try {
            for (std::size_t task = 0; task < res::FirstChoiceItemTexts.canonical().size();
                 ++task) {
                for (const int month : {0, 3, 6, 9}) {
                    adviceOf(data, family, task, month, english);
                }
            }
            for (const auto& topic : data.plants.at("commonTopics")) {
                for (const auto& product :
                     productsOf(data, family, topic.get<std::string>(), english)) {
                    offersOf(data, family, topic.get<std::string>(), product, english);
                }
            }
            topicsOf(data, family, english);
            for (const auto& product : productsOf(data, family, family.extraTopic, english)) {
                offersOf(data, family, family.extraTopic, product, english);
            }
        } catch (const std::exception& error) {
            problems.push_back("the answers for " + family.name +
                               " cannot be made: " + error.what());
        }
    }
}

// Reads the files into `data` and checks them; `problems` says what keeps them from being used.
void read(const DataFiles& files, Data& data, std::vector<std::string>& problems) {
    // Takes the first file of that name. The file must parse to a JSON object, because every later
    // lookup goes by key.
    const auto parsed = [&](const std::string& name) -> std::optional<Json> {
        const auto file = std::find_if(files.begin(), files.end(),
                                       [&](const auto& each) { return each.first == name; });
        if (file == files.end()) {
            problems.push_back(name + " is missing");
            return std::nullopt;
        }
        try {
            auto json = Json::parse(file->second);
            if (json.is_object()) {
                return json;
            }
            problems.push_back(name + " is no group of entries");
        } catch (const Json::exception& error) {
            problems.push_back(name + " is not JSON: " + error.what());
        }
        return std::nullopt;
    };
    // Every file is parsed before returning, so all missing or broken files are reported at once,
    // not only the first.
    bool whole = true;
    if (auto plants = parsed("plants.json")) {
        data.plants = std::move(*plants);
    } else {
        whole = false;
    }
    for (std::size_t i = 0; i < res::LanguageCount; ++i) {
        if (auto texts = parsed(std::string(res::LanguageTags[i]) + ".json")) {
            data.texts[i] = std::move(*texts);
        } else {
            whole = false;
        }
    }
    if (!whole) {
        return;
    }
    const auto& english = data.texts[indexOf(res::Language::English)];
    // The loop includes English itself; see compareWithEnglish.
    for (std::size_t i = 0; i < res::LanguageCount; ++i) {
        compareWithEnglish(english, data.texts[i], std::string(res::LanguageTags[i]) + ".json", "",
                           problems);
    }
    for (const char* group : {"families", "topics", "products", "sizes", "offers"}) {
        need(english.contains(group), problems, std::string("en.json lacks /") + group);
    }
    // Stops here because checkNames and the answers use at() on these groups and would only repeat
    // the same faults as exceptions.
    if (!problems.empty()) {
        return;
    }
    // A missing top-level key in plants.json, or one of the wrong type, throws from at() and
    // becomes a single layout problem. Families are built only when the names passed, because
    // familyOf casts positions without checking them.
    try {
        checkNames(data.plants, english, problems);
        if (problems.empty()) {
            for (const auto& entry : data.plants.at("families")) {
                data.families.push_back(familyOf(data, entry));
            }
        }
    } catch (const Json::exception& error) {
        problems.push_back("plants.json is not laid out as the service reads it: " +
                           std::string(error.what()));
    }
    // checkAnswers walks data.families, so it runs only once they have been built.
    if (problems.empty()) {
        checkAnswers(data, problems);
    }
}

// Static local initialisation runs once and is thread-safe. If read finds problems, the
// logic_error leaves it uninitialised and the next call tries again. The unique_ptr keeps Data at
// one address, so Family pointers from findFamily stay valid for the rest of the program.
const Data& data() {
    // Read in place once: the texts are never copied or moved.
    static const std::unique_ptr<const Data> loaded = [] {
        auto fresh = std::make_unique<Data>();
        std::vector<std::string> problems;
        read(builtInDataFiles(), *fresh, problems);
        if (!problems.empty()) {
            throw std::logic_error("the plant data is broken: " + problems.front());
        }
        return fresh;
    }();
    return *loaded;
}

// In the order of seasonNames.
enum Season { Winter, Spring, Summer, Autumn };

// Months count from 0: 11, 0 and 1 are winter, 2 to 4 spring, 5 to 7 summer and 8 to 10 autumn. A
// value above 11 falls through to autumn, and a negative one to winter.
Season seasonOf(int month) {
    return month < 2 || month == 11 ? Winter : month < 5 ? Spring : month < 8 ? Summer : Autumn;
}

bool restsIn(Season season) {
    return season == Winter || season == Autumn;
}

// Only an ASCII lowercase first byte is raised; a text starting with a multi-byte letter is left
// as it is.
std::string capitalised(std::string_view text) {
    std::string result(text);
    if (!result.empty() && result[0] >= 'a' && result[0] <= 'z') {
        result[0] = static_cast<char>(result[0] - 'a' + 'A');
    }
    return result;
}

// A sentence of the language with the family's or a product's words in its named places.
template <typename... Named>
std::string sentence(const std::string& pattern, const Named&... named) {
    return capitalised(fmt::format(fmt::runtime(pattern), named...));
}

// task is a position in res::FirstChoiceItemTexts' canonical list; positions 0 to 4 are watering,
// feeding, pruning, repotting and pest control, and any other gives no advice at all. In the
// resting seasons feeding uses the "resume" text, otherwise "strength".
std::vector<Advice> adviceOf(const Data& data, const Family& family, std::size_t task, int month,
                             res::Language language) {
    const auto season = seasonOf(month);
    const auto seasonName = seasonNames[static_cast<std::size_t>(season)];
    const auto text = [&](const Pointer& pointer) -> const std::string& {
        return data.text(language, pointer);
    };
    const auto product = [&](const std::string& name) {
        return fmt::arg("product", text(at("products", name)));
    };
    std::vector<Advice> advice;
    switch (task) {
    case 0:
        advice.push_back(
            {text(at("advice", "watering", waterNeeds.at(static_cast<std::size_t>(family.water)),
                     seasonName)),
             sentence(text(at("advice", "watering", "likes")),
                      fmt::arg("common", in(family.common, language)),
                      fmt::arg("examples", in(family.examples, language)),
                      fmt::arg("soil", in(family.soil, language)))});
        break;
    case 1:
        advice.push_back(
            {text(at("advice", "feeding", "advice", seasonName)),
             sentence(text(at("advice", "feeding", restsIn(season) ? "resume" : "strength")),
                      product(family.feed))});
        break;
    case 2:
        advice.push_back({in(family.pruning, language), text(at("advice", "pruning", seasonName))});
        break;
    case 3:
        advice.push_back({text(at("advice", "repotting", seasonName, "advice")),
                          sentence(text(at("advice", "repotting", seasonName, "detail")),
                                   product(family.compost))});
        break;
    case 4:
        advice.push_back({sentence(text(at("advice", "pestControl", "watch")),
                                   fmt::arg("pests", in(family.pests, language))),
                          text(at("advice", "pestControl", "detail", seasonName))});
        break;
    default:
        return {};
    }
    // A family that is not hardy gets one extra frost entry in winter and autumn. Example: task 1
    // in month 0 gives the feeding entry followed by the frost entry.
    if (!family.hardy && restsIn(season)) {
        advice.push_back(
            {text(at("advice", "frost", "advice")), text(at("advice", "frost", "detail"))});
    }
    return advice;
}

// A product as plants.json lists it for a topic: its name and size in the data files.
struct Product {
    std::string name;
    std::string size;
    int pence;
};

// Only the common topics and the family's own extra topic have products for it; any other topic
// gives none. An "own" product becomes the family's compost or feed key.
std::vector<Product> productEntriesOf(const Data& data, const Family& family,
                                      std::string_view topic) {
    const auto& common = data.plants.at("commonTopics");
    if (topic != family.extraTopic &&
        std::none_of(common.begin(), common.end(), [&](const Json& each) {
            return each.get_ref<const std::string&>() == topic;
        })) {
        return {};
    }
    std::vector<Product> products;
    for (const auto& entry : data.plants.at("products").at(std::string(topic))) {
        const auto own = nameAt(entry, "own");
        products.push_back({own.empty()             ? nameAt(entry, "product")
                            : own == ownProducts[0] ? family.compost
                                                    : family.feed,
                            nameAt(entry, "size"), entry.at("pence").get<int>()});
    }
    return products;
}

std::vector<std::string> productsOf(const Data& data, const Family& family, std::string_view topic,
                                    res::Language language) {
    std::vector<std::string> names;
    for (const auto& product : productEntriesOf(data, family, topic)) {
        names.push_back(data.text(language, at("products", product.name)));
    }
    return names;
}

// Example: 420 pence rounds down to 400 and becomes 449, so the price pattern gets pounds 4 and
// pence "49". 50 becomes 99, with pounds 0.
std::string price(const Data& data, int pence, res::Language language) {
    pence = pence / 50 * 50 + 49; // shop prices end in .49 or .99
    return fmt::format(fmt::runtime(data.text(language, at("price"))),
                       fmt::arg("pounds", pence / 100),
                       fmt::arg("pence", fmt::format("{:02}", pence % 100)));
}

// The first product of the topic whose name matches in any language is used, and it gets one offer
// per entry of /offers. The share uses integer arithmetic: 600 pence at 80 percent is 480, which
// price turns into 499. Returns empty when the topic is not offered for the family or no product
// matches.
std::vector<Offer> offersOf(const Data& data, const Family& family, std::string_view topic,
                            std::string_view product, res::Language language) {
    for (const auto& candidate : productEntriesOf(data, family, topic)) {
        // Named in any language: the person may have changed it since the products came.
        const auto names = data.textsAt(at("products", candidate.name));
        if (!namedBy(names, product)) {
            continue;
        }
        const auto& name = in(names, language);
        const auto& size = data.text(language, at("sizes", candidate.size));
        std::vector<Offer> offers;
        for (const auto& offer : data.plants.at("offers")) {
            const auto kind = nameAt(offer, "kind");
            offers.push_back(
                {sentence(data.text(language, at("offers", kind, "name")),
                          fmt::arg("product", name)),
                 nameAt(offer, "shop"),
                 sentence(data.text(language, at("offers", kind, "size")), fmt::arg("size", size)),
                 price(data, candidate.pence * offer.at("percent").get<int>() / 100, language)});
        }
        return offers;
    }
    return {};
}

// The common topics come first in file order, then the family's extra topic, matching the topics
// productEntriesOf accepts.
std::vector<std::string> topicsOf(const Data& data, const Family& family, res::Language language) {
    std::vector<std::string> topics;
    for (const auto& topic : data.plants.at("commonTopics")) {
        topics.push_back(data.text(language, at("topics", topic.get<std::string>())));
    }
    topics.push_back(data.text(language, at("topics", family.extraTopic)));
    return topics;
}

} // namespace

// Reads into a fresh Data that is thrown away afterwards, so checking other files never touches
// the loaded built-in data.
std::vector<std::string> problemsOf(const DataFiles& files) {
    std::vector<std::string> problems;
    Data data;
    read(files, data, problems);
    return problems;
}

// Matches the family name exactly. The first call loads the data and throws if it is broken.
const Family* findFamily(std::string_view name) {
    const auto& families = data().families;
    auto found = std::find_if(families.begin(), families.end(),
                              [&](const Family& family) { return family.name == name; });
    return found == families.end() ? nullptr : &*found;
}

// Gives nullopt for a task outside the canonical list, so the caller can tell an unknown task from
// a task with no advice.
std::optional<std::vector<Advice>> adviceFor(const Family& family, std::string_view task, int month,
                                             res::Language language) {
    const auto& tasks = res::FirstChoiceItemTexts.canonical();
    const auto index = positionIn(tasks, task);
    if (index == tasks.size()) {
        return std::nullopt;
    }
    return adviceOf(data(), family, index, month, language);
}

std::vector<std::string> topicsFor(const Family& family, res::Language language) {
    return topicsOf(data(), family, language);
}

// Maps a topic named in any language, soft hyphens ignored, to its English key. For a match the
// view points into the loaded data, which lives until the program ends; otherwise it is the
// caller's own text returned unchanged.
std::string_view canonicalTopic(std::string_view topic) {
    const auto& all = data();
    const auto& topics = all.texts[indexOf(res::Language::English)].at("topics");
    for (auto each = topics.begin(); each != topics.end(); ++each) {
        if (namedBy(all.textsAt(at("topics", each.key())), topic)) {
            return each.key();
        }
    }
    return topic;
}

std::vector<std::string> productsFor(const Family& family, std::string_view topic,
                                     res::Language language) {
    return productsOf(data(), family, topic, language);
}

std::vector<Offer> offersFor(const Family& family, std::string_view topic, std::string_view product,
                             res::Language language) {
    return offersOf(data(), family, topic, product, language);
}

} // namespace service
