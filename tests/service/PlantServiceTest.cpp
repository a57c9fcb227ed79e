/*
 * Tests the plant service at three levels: by calling PlantService::answer directly with targets
 * built the way the application builds them, through Server over real loopback TCP connections,
 * and as a spawned executable. The direct tests cover registration statuses, the drill-down from a
 * family to advice, topics, products and offers, language choice from Accept-Language, and error
 * replies that carry a status and a JSON body. RunningService owns an io_context, a PlantService
 * and a Server, and runs the context on a thread of its own. The raw-socket helpers send requests
 * byte for byte, so malformed and oversized input reaches the server unchanged. The limit tests
 * hook into the server before it starts and wait on its thread through Happenings.
 */
#include <core/Errors.hpp>
#include <core/Property.hpp>
#include <core/UiLoop.hpp>
#include <remote/RemoteQuery.hpp>
#include <resources/Resources.hpp>
#include <service/PlantService.hpp>
#include <service/Server.hpp>
#include <toolkit/Alerts.hpp>

#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__has_feature)
// __has_feature exists only on some compilers, so it is used only once `defined(__has_feature)`
// holds; elsewhere the feature counts as absent.
#define ADDRESS_SANITIZER_FEATURE __has_feature(address_sanitizer)
#else
#define ADDRESS_SANITIZER_FEATURE 0
#endif
#if defined(__SANITIZE_ADDRESS__) || ADDRESS_SANITIZER_FEATURE
// True when built with AddressSanitizer, whether GCC's __SANITIZE_ADDRESS__ or Clang's feature
// check reports it; the descriptor-exhaustion test skips itself in that case.
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif

namespace {

using remote::AddressPart;
using Json = nlohmann::json;
namespace asio = boost::asio;
using asio::ip::tcp;

// The targets the application sends, built as it builds them.
std::string target(const std::vector<AddressPart>& parts) {
    // answer takes a target that starts with a slash, while buildAddress gives the address without
    // one, so the slash is put in front.
    return std::string("/").append(remote::buildAddress(parts));
}
// The tag and the family go in as value parts and everything else as fixed text, ending with the
// constant link and request constant that the refusal test replaces to get an unknown client.
std::vector<AddressPart> recordParts(std::string_view head, std::string tag, std::string family) {
    return {AddressPart::fixed(head),
            AddressPart::value(std::move(tag)),
            AddressPart::fixed(res::AddressJoinText),
            AddressPart::value(std::move(family)),
            AddressPart::fixed(res::ConstantLinkText),
            AddressPart::fixed(res::RequestConstantText)};
}
std::string registerTarget(std::string tag, std::string family, std::string nickname) {
    // Unlike recordParts, a registration ends with the nickname after the submit link and has no
    // constant trailer.
    return target({AddressPart::fixed(res::SubmitAddressHead), AddressPart::value(std::move(tag)),
                   AddressPart::fixed(res::AddressJoinText), AddressPart::value(std::move(family)),
                   AddressPart::fixed(res::SubmitAddressLink),
                   AddressPart::value(std::move(nickname))});
}
// Takes the parts by value and returns the extended copy, so calls nest: with(with(base, a, x), b,
// y) appends link a, value x, then link b, value y.
std::vector<AddressPart> with(std::vector<AddressPart> parts, std::string_view link,
                              std::string value) {
    parts.push_back(AddressPart::fixed(link));
    parts.push_back(AddressPart::value(std::move(value)));
    return parts;
}
// at() throws std::out_of_range for an index past the key list, so a wrong index fails the test
// instead of reading past its end.
std::string key(const auto& keys, std::size_t index) {
    return std::string(keys.at(index));
}

// Builds strings whose character count differs from their byte count: repeated("é", 40) is 40
// characters but 80 bytes of UTF-8.
static std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// Google Test makes a new fixture for each test, so each test starts with its own empty
// PlantService and no registrations from another test.
class PlantServiceTest : public ::testing::Test {
protected:
    // The status and content type are non-fatal checks, so the body is still parsed; Json::parse
    // throws on a body that is not JSON, and that throw fails the test.
    Json answerJson(const std::string& target, int status = 200,
                    std::string_view acceptLanguage = {}) {
        // An empty acceptLanguage is the default passed when a test names no language.
        auto answer = plants.answer("GET", target, acceptLanguage);
        EXPECT_EQ(answer.status, status) << target << ": " << answer.body;
        EXPECT_EQ(answer.contentType, "application/json; charset=utf-8") << target;
        return Json::parse(answer.body);
    }
    // A registration reply is a one-element array whose item holds the status under the first
    // SubmitReplyItemKeys key.
    std::string statusOf(const std::string& target) {
        auto reply = answerJson(target);
        EXPECT_EQ(reply.size(), 1u);
        return reply.at(0).at(key(res::SubmitReplyItemKeys, 0)).get<std::string>();
    }
    service::PlantService plants;
};

TEST_F(PlantServiceTest, ConfirmsARegistrationOnlyWhenItsValuesMakeSense) {
    const std::string accepted(res::AcceptedStatusValue);
    // The cases run in order against one service, so earlier rows set the state for later ones.
    // Once the first "Rose & Co" row is registered, identical repeats stay accepted, while a
    // different nickname, even one differing by a trailing space, or a different family gives
    // already-registered. "Mint " is accepted beside "Mint", so the trailing space makes a
    // distinct tag.
    const struct {
        std::string tag, family, nickname, status;
    } cases[] = {
        {"Rose & Co #1 {a/b}?", "Rosaceae", "Red beauty", accepted},
        // The same plant again is accepted again, so that a device can retry a registration
        // whose confirmation it could not save; another plant under its tag is not.
        {"Rose & Co #1 {a/b}?", "Rosaceae", "Red beauty", accepted},
        {"Rose & Co #1 {a/b}?", "Rosaceae", "Again", "already-registered"},
        {"Rose & Co #1 {a/b}?", "Rosaceae", "Red beauty ", "already-registered"},
        {"Rose & Co #1 {a/b}?", "Lamiaceae", "Red beauty", "already-registered"},
        {"Rose & Co #1 {a/b}?", "Rosaceae", "Red beauty", accepted},
        {"Fern", "Polypodiaceae", "Green", "unknown-family"},
        {"   ", "Rosaceae", "Blank", "invalid-tag"},
        {"", "Rosaceae", "Empty", "invalid-tag"},
        {std::string(41, 'x'), "Rosaceae", "Long", "invalid-tag"},
        {"Tab\tTag", "Rosaceae", "Control", "invalid-tag"},
        {"Mint", "Lamiaceae", " ", "invalid-nickname"},
        {"Mint", "Lamiaceae", "Fresh", accepted},
        {"Mint ", "Lamiaceae", "Another", accepted},
        // The limits count characters, as the entries do, not the bytes of their UTF-8.
        {repeated("🌷", 11), "Liliaceae", "Eleven tulips", accepted},
        {repeated("é", 40), "Rosaceae", "Forty", accepted},
        {repeated("é", 41), "Rosaceae", "Forty-one", "invalid-tag"},
        {"Thym", "Lamiaceae", repeated("é", 60), accepted},
        {"Thym 2", "Lamiaceae", repeated("é", 61), "invalid-nickname"},
    };
    for (const auto& c : cases) {
        // The tag is streamed into the failure message so that a failing row can be told apart.
        EXPECT_EQ(statusOf(registerTarget(c.tag, c.family, c.nickname)), c.status) << c.tag;
    }
}

TEST_F(PlantServiceTest, EveryFamilyHasPicturesAdviceAndAFullDrillDown) {
    // Every family in ChoiceItemTexts is walked through every endpoint: its pictures, advice for
    // each task and month, then each topic, product and offer in turn.
    for (auto family : res::ChoiceItemTexts) {
        const std::string name(family);
        auto pictures = answerJson(target(recordParts(res::ImageLookupHead, "My plant", name)));
        // Two pictures are expected, the last being the plant's own, named after its tag with
        // ".svg" added.
        ASSERT_EQ(pictures.size(), 2u);
        const auto pictureKey = key(res::OneValueRecordKeys, 0);
        EXPECT_EQ(pictures.back().at(pictureKey), "My plant.svg");
        for (const auto& item : pictures) {
            // pictureAddress gives a full address that includes the service base; cutting the base
            // off and putting a slash in front gives the target that answer expects.
            auto picture = plants.answer(
                "GET", "/" + remote::pictureAddress(name, item.at(pictureKey).get<std::string>())
                                 .substr(remote::serviceBaseAddress().size()));
            EXPECT_EQ(picture.status, 200) << name;
            EXPECT_EQ(picture.contentType, "image/svg+xml");
            EXPECT_TRUE(picture.body.starts_with("<svg ")) << name;
        }

        for (auto task : res::FirstChoiceItemTexts.canonical()) {
            for (auto month : res::SecondChoiceItemTexts.canonical()) {
                auto parts = with(with(recordParts(res::QueryAddressHead, "My plant", name),
                                       res::QueryFirstChoiceLink, std::string(task)),
                                  res::QuerySecondChoiceLink, std::string(month));
                auto advice = answerJson(target(parts));
                // ASSERT returns from the whole test, so empty advice for one family stops all
                // later families from being checked.
                ASSERT_FALSE(advice.empty()) << name << " " << task << " " << month;
                for (const auto& item : advice) {
                    EXPECT_EQ(item.at(key(res::FourValueRecordKeys, 0)), task);
                    EXPECT_EQ(item.at(key(res::FourValueRecordKeys, 1)), month);
                    EXPECT_FALSE(
                        item.at(key(res::FourValueRecordKeys, 2)).get<std::string>().empty());
                    EXPECT_FALSE(
                        item.at(key(res::FourValueRecordKeys, 3)).get<std::string>().empty());
                }
            }
        }

        // A topic comes in the language asked for and leads on to products in any of them.
        const auto language = res::LanguageTags.at(name.size() % res::LanguageCount);
        // The language is picked from the length of the family name modulo LanguageCount, so that
        // families of different lengths exercise different languages; a name of n characters uses
        // tag n mod LanguageCount.
        const auto base = recordParts(res::SecondLevelHead, "My plant", name);
        auto topics = answerJson(target(base), 200, language);
        // Every family must list at least five topics.
        ASSERT_GE(topics.size(), 5u) << name;
        for (const auto& topicItem : topics) {
            const auto topic = topicItem.at(key(res::OneValueRecordBKeys, 0)).get<std::string>();
            auto productParts = recordParts(res::ThirdLevelHead, "My plant", name);
            // Topics come in the chosen language, but products are asked for with no language, so
            // a translated topic name must still lead to products.
            auto products = answerJson(target(with(productParts, res::SecondLevelLink, topic)));
            ASSERT_FALSE(products.empty()) << name << " / " << topic;
            for (const auto& productItem : products) {
                const auto product =
                    productItem.at(key(res::OneValueRecordCKeys, 0)).get<std::string>();
                auto offerParts = with(with(recordParts(res::FourthLevelHead, "My plant", name),
                                            res::SecondLevelLink, topic),
                                       res::ThirdLevelLink, product);
                auto offers = answerJson(target(offerParts));
                ASSERT_FALSE(offers.empty()) << name << " / " << topic << " / " << product;
                // Only the first offer is checked, for four string fields.
                for (std::size_t i = 0; i < 4; ++i) {
                    EXPECT_TRUE(offers[0].at(key(res::FourValueRecordBKeys, i)).is_string());
                }
            }
        }
    }
}

TEST_F(PlantServiceTest, ARefusalSaysWhyInTheLanguageAsked) {
    using enum res::Language;
    // The Accept-Language cases cover language choice. "it-IT, es;q=0.5" falls through to Spanish,
    // and "de;q=0.1, ar;q=0.2" picks Arabic because of its higher weight. In "de;q=0, fr;q=0.1",
    // q=0 rules German out and French is used. "es-419" matches Spanish by its base tag, and "xx,
    // *" falls back to English. The second Rose row is refused because the one before it
    // registered that tag.
    const struct {
        std::string tag, nickname, family;
        const char* acceptLanguage;
        res::Language language;
        std::string_view status;
        std::string_view words; // part of the message
    } cases[] = {
        {"   ", "Blank", "Rosaceae", "", English, "invalid-tag", "tag is blank"},
        {std::string(41, 'x'), "Long", "Rosaceae", "de-DE,de;q=0.9", German, "invalid-tag",
         "höchstens 40 Zeichen"},
        {"Tab\tTag", "Control", "Rosaceae", "fr-CH, fr;q=0.9, en;q=0.8", French, "invalid-tag",
         "non imprimable"},
        {"Mint", " ", "Lamiaceae", "it-IT, es;q=0.5", Spanish, "invalid-nickname", "vacío"},
        {"Mint", std::string(5000, 'n'), "Lamiaceae", "ar", Arabic, "invalid-nickname", "60"},
        {"Fern", "Green", "Polypodiaceae", "de;q=0.1, ar;q=0.2", Arabic, "unknown-family", "فصيلة"},
        {"Rose", "Red", "Rosaceae", "xx, *", English, "accepted", ""},
        {"Rose", "Pink", "Rosaceae", "es-419", Spanish, "already-registered", "otra planta"},
        {"Rose", "Pink", "Rosaceae", "de;q=0, fr;q=0.1", French, "already-registered",
         "autre plante"},
    };
    for (const auto& c : cases) {
        // Repeating an already-registered request leaves the state as it is, so later rows and the
        // English re-request below see the same status.
        auto reply = answerJson(registerTarget(c.tag, c.family, c.nickname), 200, c.acceptLanguage);
        ASSERT_EQ(reply.size(), 1u);
        EXPECT_EQ(reply[0].at(key(res::SubmitReplyItemKeys, 0)), c.status) << c.acceptLanguage;
        // An accepted registration has no words to show, and its reply must carry no "message" key
        // at all.
        if (c.words.empty()) {
            EXPECT_FALSE(reply[0].contains("message")) << reply.dump();
            continue;
        }
        const auto message = reply[0].at("message").get<std::string>();
        EXPECT_NE(message.find(c.words), std::string::npos) << c.acceptLanguage << ": " << message;
        // A substring match alone could pass on an English message that shares the searched words,
        // such as "60". So the same request is sent without a language, and its English message
        // must differ.
        if (c.language != English) {
            // Not the English one with a word in common.
            auto english = answerJson(registerTarget(c.tag, c.family, c.nickname));
            EXPECT_NE(english[0].at("message"), message);
        }
    }
}

TEST_F(PlantServiceTest, AdviceAndTopicsComeInTheLanguageAskedForEnglishForAnyOther) {
    // The advice items for Cactaceae watering in January come back in order, first and last
    // checked here.
    auto parts = with(with(recordParts(res::QueryAddressHead, "Rose", "Cactaceae"),
                           res::QueryFirstChoiceLink, "Watering"),
                      res::QuerySecondChoiceLink, "January");
    const auto adviceKey = key(res::FourValueRecordKeys, 2);
    const auto german = answerJson(target(parts), 200, "de-DE,de;q=0.9");
    EXPECT_EQ(core::asRead(german.at(0).at(adviceKey).get<std::string>()),
              "Fast trocken halten: höchstens einmal im Monat ein wenig gießen.");
    EXPECT_EQ(core::asRead(german.back().at(adviceKey).get<std::string>()), "Vor Frost schützen.");
    // What was asked for comes back as sent, whatever the language.
    EXPECT_EQ(german.at(0).at(key(res::FourValueRecordKeys, 0)), "Watering");
    // Dutch is not spoken by the service, so nl-NL gets the English text.
    EXPECT_EQ(answerJson(target(parts), 200, "nl-NL").at(0).at(adviceKey),
              "Keep almost dry: a little water once a month at most.");

    const auto topicKey = key(res::OneValueRecordBKeys, 0);
    const auto topics = recordParts(res::SecondLevelHead, "Rose", "Rosaceae");
    // The first topic for Rosaceae is the same topic in three languages: Arabic, Spanish, and
    // English when no language is sent.
    EXPECT_EQ(answerJson(target(topics), 200, "ar").at(0).at(topicKey), "الري");
    EXPECT_EQ(answerJson(target(topics), 200, "es").at(0).at(topicKey), "Riego");
    EXPECT_EQ(answerJson(target(topics)).at(0).at(topicKey), "Watering");
}

// The requests of one family's whole drill-down, in a language: advice for every task and
// month, its topics, their products and their offers, and the family's picture.
struct Drill {
    std::string family;
    // acceptLanguage is a view, so the text it refers to must outlive the Drill.
    std::string_view acceptLanguage;
};

// What a reply says to a person, by key: what the service sends back as asked (task, month)
// and shop names stay as they are and are left out; a price is written the language's way.
std::vector<std::pair<std::string, std::string>> wordsOf(const Json& reply) {
    // These keys are skipped: the task and month are sent back as they were asked, and the second
    // offer field is a shop name; none of them is translated.
    const std::set<std::string> asSent{key(res::FourValueRecordKeys, 0),
                                       key(res::FourValueRecordKeys, 1),
                                       key(res::FourValueRecordBKeys, 1)};
    std::vector<std::pair<std::string, std::string>> words;
    // Every item's pairs are flattened in order, so that two replies can be compared position by
    // position.
    for (const auto& item : reply) {
        for (const auto& [name, value] : item.items()) {
            if (!asSent.contains(name)) {
                // get<std::string> throws on a value that is not a string, so this assumes every
                // other field is text.
                words.emplace_back(name, value.get<std::string>());
            }
        }
    }
    return words;
}

// Two Latin letters in a row: an English word left in an Arabic text ("°C" is one letter).
bool hasLatinWord(std::string_view text) {
    // Only ASCII letters count. UTF-8 bytes of other scripts are 0x80 or above and never match, so
    // "°C" holds a single Latin letter and passes, while "ml" would be flagged.
    auto latin = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return std::adjacent_find(text.begin(), text.end(),
                              [&](char a, char b) { return latin(a) && latin(b); }) != text.end();
}

class PlantServiceLanguageTest : public PlantServiceTest {
protected:
    // The first item's text as it reads, as the application sends a chosen one back.
    std::string first(const Json& reply, const std::string& name) {
        EXPECT_FALSE(reply.empty()) << name;
        // On an empty reply this returns an empty string, so the caller's comparison fails instead
        // of at() throwing.
        return reply.empty() ? std::string() : read(reply.at(0).at(name));
    }
    static std::string read(const Json& text) { return *core::asRead(text.get<std::string>()); }
    // Each helper builds one endpoint's target for the tag "My plant" and asks with the given
    // Accept-Language; the status must be 200.
    Json advice(std::string family, std::string task, std::string month,
                std::string_view acceptLanguage) {
        return answerJson(
            target(with(with(recordParts(res::QueryAddressHead, "My plant", std::move(family)),
                             res::QueryFirstChoiceLink, std::move(task)),
                        res::QuerySecondChoiceLink, std::move(month))),
            200, acceptLanguage);
    }
    Json products(std::string family, std::string topic, std::string_view acceptLanguage) {
        return answerJson(
            target(with(recordParts(res::ThirdLevelHead, "My plant", std::move(family)),
                        res::SecondLevelLink, std::move(topic))),
            200, acceptLanguage);
    }
    Json offers(std::string family, std::string topic, std::string product,
                std::string_view acceptLanguage) {
        return answerJson(
            target(with(with(recordParts(res::FourthLevelHead, "My plant", std::move(family)),
                             res::SecondLevelLink, std::move(topic)),
                        res::ThirdLevelLink, std::move(product))),
            200, acceptLanguage);
    }
    Json topics(std::string family, std::string_view acceptLanguage) {
        return answerJson(target(recordParts(res::SecondLevelHead, "My plant", std::move(family))),
                          200, acceptLanguage);
    }
};

TEST_F(PlantServiceLanguageTest, ComposedTextsPutTheFamilysAndProductsWordsInTheLanguageAsked) {
    // Texts built from a sentence and the family's or a product's words: each part must come
    // from the same language. A nightshade in July: tender, moist-loving, fed with tomato feed.
    const struct {
        const char* acceptLanguage;
        std::string_view wateringDetail, feedingDetail, repottingDetail, pestAdvice, valuePack,
            valuePackSize, valuePackPrice; // each language writes a price its own way
    } cases[] = {
        {"en",
         "Nightshade family (tomatoes, peppers, potatoes and petunias) likes rich, fertile soil.",
         "Use Tomato feed (high potash) at the strength on the label.",
         "Use Rich vegetable compost; keep out of hot sun for a week.",
         "Watch for blight, whitefly and aphids.", "Tomato feed (high potash), value pack",
         "2 × 1 l", "£12.99"},
        {"de-AT",
         "Nachtschattengewächse (Tomaten, Paprika, Kartoffeln und Petunien) mögen "
         "nährstoffreichen, fruchtbaren Boden.",
         "Tomatendünger (kaliumreich) in der auf dem Etikett angegebenen Dosierung verwenden.",
         "Nährstoffreiche Gemüseerde verwenden; eine Woche lang vor praller Sonne schützen.",
         "Auf Kraut- und Braunfäule, Weiße Fliege und Blattläuse achten.",
         "Tomatendünger (kaliumreich), Vorteilspack", "2 × 1 l", "12,99\u00a0£"},
        {"fr-CA, en;q=0.5",
         "Les solanacées (tomates, poivrons, pommes de terre et pétunias) "
         "aiment un sol riche et fertile.",
         // No-break spaces inside the quotes and before a colon, a narrow one before a semicolon.
         "Utiliser le produit «\u00a0Engrais tomates (riche en potasse)\u00a0» à la dose "
         "indiquée sur l’étiquette.",
         "Utiliser le produit «\u00a0Terreau potager enrichi\u00a0»\u202f; tenir à l’abri du "
         "plein soleil pendant une semaine.",
         "Surveiller le mildiou, l’aleurode et les pucerons.",
         "Engrais tomates (riche en potasse), lot économique", "2 × 1 l", "12,99\u00a0£"},
        {"es-MX",
         "Las solanáceas (tomates, pimientos, patatas y petunias) se dan bien en un "
         "suelo rico y fértil.",
         "Usar Abono para tomates (rico en potasa) a la dosis indicada en la etiqueta.",
         "Usar Sustrato enriquecido para hortalizas; mantener a resguardo del sol fuerte "
         "durante una semana.",
         "Vigilar el mildiu, la mosca blanca y los pulgones.",
         "Abono para tomates (rico en potasa), pack ahorro", "2 × 1 l", "12,99\u00a0£"},
        {"ar-EG",
         "تنمو الفصيلة الباذنجانية (الطماطم والفلفل والبطاطا والبتونيا) جيدًا في تربة "
         "غنية خصبة.",
         "استخدم سماد للطماطم (غني بالبوتاس) بالتركيز المذكور على الملصق.",
         "استخدم تربة غنية للخضروات، وأبعدها عن الشمس الحارقة أسبوعًا.",
         "راقب اللفحة والذبابة البيضاء والمنّ.", "سماد للطماطم (غني بالبوتاس)، عبوة اقتصادية",
         "2 × 1 لتر", "12.99\u00a0£"},
    };
    // The advice column carries the short sentence and the detail column the longer text that
    // builds in the family's or product's words.
    const auto adviceKey = key(res::FourValueRecordKeys, 2);
    const auto detailKey = key(res::FourValueRecordKeys, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.acceptLanguage);
        const std::string family = "Solanaceae";
        EXPECT_EQ(first(advice(family, "Watering", "July", c.acceptLanguage), detailKey),
                  c.wateringDetail);
        EXPECT_EQ(first(advice(family, "Feeding", "July", c.acceptLanguage), detailKey),
                  c.feedingDetail);
        EXPECT_EQ(first(advice(family, "Repotting", "July", c.acceptLanguage), detailKey),
                  c.repottingDetail);
        EXPECT_EQ(first(advice(family, "Pest control", "July", c.acceptLanguage), adviceKey),
                  c.pestAdvice);
        // The first product under the Feeding topic, as that language names it, is then used to
        // ask for its offers in that same language.
        const auto product =
            first(products(family, "Feeding", c.acceptLanguage), key(res::OneValueRecordCKeys, 0));
        const auto offered = offers(family, "Feeding", product, c.acceptLanguage);
        // Three offers are expected, and the second is the value pack whose name, size and price
        // are compared for each language.
        ASSERT_EQ(offered.size(), 3u);
        EXPECT_EQ(read(offered[1].at(key(res::FourValueRecordBKeys, 0))), c.valuePack);
        EXPECT_EQ(read(offered[1].at(key(res::FourValueRecordBKeys, 2))), c.valuePackSize);
        EXPECT_EQ(read(offered[1].at(key(res::FourValueRecordBKeys, 3))), c.valuePackPrice);
    }
}

TEST_F(PlantServiceLanguageTest, NoTextForPeopleStaysEnglishInAnotherLanguage) {
    // Every answer of every family, asked in each language beside English: each text a person
    // reads differs from the English one (sizes written in unit symbols excepted), and an
    // Arabic one holds no Latin word, so that no English part is left inside a sentence.
    const auto sizeKey = key(res::FourValueRecordBKeys, 2);
    const auto topicKey = key(res::OneValueRecordBKeys, 0);
    const auto productKey = key(res::OneValueRecordCKeys, 0);
    for (auto language : {res::Language::German, res::Language::French, res::Language::Spanish,
                          res::Language::Arabic}) {
        // tagOf gives the Accept-Language value for each non-English language, and the same tag is
        // sent on every request below.
        const auto tag = res::tagOf(language);
        const bool arabic = language == res::Language::Arabic;
        // An ASSERT inside a lambda returns only from the lambda. A count mismatch therefore skips
        // the pairwise checks for that one reply, while the loops go on to the next.
        auto expectTranslated = [&](const Json& english, const Json& translated,
                                    std::string_view what, std::string_view more = {}) {
            const auto expected = wordsOf(english);
            const auto words = wordsOf(translated);
            ASSERT_EQ(words.size(), expected.size()) << tag << " " << what << " " << more;
            for (std::size_t i = 0; i < words.size(); ++i) {
                // Sizes written in unit symbols, such as "2 × 1 l", read the same in several
                // languages, so only the size field may equal the English one.
                if (words[i].first != sizeKey) {
                    EXPECT_NE(words[i].second, expected[i].second)
                        << tag << " " << what << " " << more;
                }
                EXPECT_FALSE(arabic && hasLatinWord(words[i].second))
                    << what << " " << more << ": " << words[i].second;
            }
        };
        for (auto familyName : res::ChoiceItemTexts) {
            const std::string family(familyName);
            SCOPED_TRACE(family);
            // The family picture must differ from the English one when another language is asked.
            const auto picture = "/" + family + "/pictures/family.svg";
            EXPECT_NE(plants.answer("GET", picture, tag).body, plants.answer("GET", picture).body)
                << tag << " " << family;
            for (auto task : res::FirstChoiceItemTexts.canonical()) {
                for (auto month : res::SecondChoiceItemTexts.canonical()) {
                    expectTranslated(advice(family, std::string(task), std::string(month), {}),
                                     advice(family, std::string(task), std::string(month), tag),
                                     task, month);
                }
            }
            const auto englishTopics = topics(family, {});
            const auto shownTopics = topics(family, tag);
            expectTranslated(englishTopics, shownTopics, "topics");
            // Iterating to the smaller count keeps indexing in range when the counts differ;
            // expectTranslated has already reported such a mismatch.
            for (std::size_t t = 0; t < std::min(englishTopics.size(), shownTopics.size()); ++t) {
                const auto englishTopic = englishTopics[t].at(topicKey).get<std::string>();
                // Each side walks its own names: English topics for the English products, and the
                // translated topic for the products in that language.
                const auto shownTopic = read(shownTopics[t].at(topicKey));
                const auto englishProducts = products(family, englishTopic, {});
                const auto shownProducts = products(family, shownTopic, tag);
                expectTranslated(englishProducts, shownProducts, englishTopic);
                for (std::size_t p = 0; p < std::min(englishProducts.size(), shownProducts.size());
                     ++p) {
                    const auto englishProduct =
                        englishProducts[p].at(productKey).get<std::string>();
                    expectTranslated(
                        offers(family, englishTopic, englishProduct, {}),
                        offers(family, shownTopic, read(shownProducts[p].at(productKey)), tag),
                        englishTopic, englishProduct);
                }
            }
        }
    }
}

TEST_F(PlantServiceLanguageTest, AProductNamedInAnotherLanguageStillGetsItsOffers) {
    // A person who changes the device's language between the products and the offers sends a
    // topic and a product named in the old language: the offers come as if asked in the new
    // one from the start.
    const auto topicKey = key(res::OneValueRecordBKeys, 0);
    const auto productKey = key(res::OneValueRecordCKeys, 0);
    for (auto familyName : {"Amaryllidaceae", "Cactaceae", "Lamiaceae", "Poaceae", "Solanaceae"}) {
        const std::string family(familyName);
        // Each topic with its products, as each language lists them.
        std::vector<std::vector<std::pair<std::string, std::vector<std::string>>>> listed;
        // listed[language][topic] holds the topic's name and its product names, as that language
        // lists them.
        for (auto language : res::LanguageTags) {
            auto& shown = listed.emplace_back();
            for (const auto& topicItem : topics(family, language)) {
                auto& [topic, names] =
                    shown.emplace_back(read(topicItem.at(topicKey)), std::vector<std::string>{});
                for (const auto& productItem : products(family, topic, language)) {
                    names.push_back(read(productItem.at(productKey)));
                }
            }
        }
        // Offers are compared by position: topic t and product p in any language's listing must
        // give the same offers as the asked language's own names. This relies on every language
        // listing topics and products in the same order, and at() throws if one lists fewer.
        for (std::size_t asked = 0; asked < listed.size(); ++asked) {
            const auto askedTag = res::LanguageTags.at(asked);
            for (std::size_t t = 0; t < listed[asked].size(); ++t) {
                const auto& [askedTopic, askedProducts] = listed[asked][t];
                for (std::size_t p = 0; p < askedProducts.size(); ++p) {
                    // The reference answer for each position uses the asked language's own topic
                    // and product names.
                    const auto expected = offers(family, askedTopic, askedProducts[p], askedTag);
                    ASSERT_EQ(expected.size(), 3u) << family << " / " << askedProducts[p];
                    for (const auto& shown : listed) {
                        const auto& [topic, names] = shown.at(t);
                        EXPECT_EQ(offers(family, topic, names.at(p), askedTag), expected)
                            << family << " / " << topic << " / " << names.at(p) << " asked in "
                            << askedTag;
                    }
                }
            }
        }
    }
}

TEST_F(PlantServiceLanguageTest, ALanguageTheServiceDoesNotSpeakGetsEnglish) {
    const std::string family = "Orchidaceae";
    const std::vector<std::string> targets{
        target(with(with(recordParts(res::QueryAddressHead, "x", family), res::QueryFirstChoiceLink,
                         "Repotting"),
                    res::QuerySecondChoiceLink, "November")),
        target(with(with(recordParts(res::QueryAddressHead, "x", family), res::QueryFirstChoiceLink,
                         "Pest control"),
                    res::QuerySecondChoiceLink, "April")),
        target(recordParts(res::SecondLevelHead, "x", family)),
        target(
            with(recordParts(res::ThirdLevelHead, "x", family), res::SecondLevelLink, "Humidity")),
        target(with(
            with(recordParts(res::FourthLevelHead, "x", family), res::SecondLevelLink, "Humidity"),
            res::ThirdLevelLink, "Fine mister")),
        "/" + family + "/pictures/family.svg",
    };
    for (const auto* acceptLanguage :
         {"nl-NL", "xx, *", "en-GB, de;q=0", "pt-BR;q=0.9, zh", "de;q=abc", ""}) {
        for (const auto& asked : targets) {
            EXPECT_EQ(plants.answer("GET", asked, acceptLanguage).body,
                      plants.answer("GET", asked).body)
                << acceptLanguage << " " << asked;
        }
    }
    // The English answer is English.
    EXPECT_NE(plants.answer("GET", targets[0]).body.find("Leave repotting until spring."),
              std::string::npos);
}

TEST_F(PlantServiceTest, AnUnknownTopicOrProductHasNothingToOffer) {
    // "Jazz" is no topic of Rosaceae and "Spaceship" no product of its Watering topic; both give
    // an empty array with status 200, not an error.
    auto products = answerJson(target(
        with(recordParts(res::ThirdLevelHead, "x", "Rosaceae"), res::SecondLevelLink, "Jazz")));
    EXPECT_TRUE(products.empty());
    auto offers = answerJson(target(with(
        with(recordParts(res::FourthLevelHead, "x", "Rosaceae"), res::SecondLevelLink, "Watering"),
        res::ThirdLevelLink, "Spaceship")));
    EXPECT_TRUE(offers.empty());
}

TEST_F(PlantServiceTest, RefusesBadRequestsWithAStatusAndAJsonBody) {
    auto wrongClient = recordParts(res::SecondLevelHead, "Rose", "Rosaceae");
    // The last part is the request constant, so replacing it gives an address from an unknown
    // client.
    wrongClient.back() = AddressPart::fixed("someone-else");
    // The tag is kept but the family and its join text are left out, so the family parameter is
    // missing.
    auto noFamily = std::vector<AddressPart>{
        AddressPart::fixed(res::SecondLevelHead), AddressPart::value("Rose"),
        AddressPart::fixed(res::ConstantLinkText), AddressPart::fixed(res::RequestConstantText)};
    const struct {
        // Some targets are written by hand to put raw, malformed query text past buildAddress: a
        // short "%2" escape, a non-hex "%zz" escape, bytes that do not form UTF-8, a parameter
        // given twice, and an absolute-form and an asterisk target.
        std::string target;
        int status;
        std::string message;
    } cases[] = {
        {target(wrongClient), 400, "client is not known"},
        {target(noFamily), 400, "'family' is missing"},
        {target(recordParts(res::SecondLevelHead, "Rose", "Cactoids")), 400, "family is not known"},
        {target(recordParts(res::SecondLevelHead, " ", "Rosaceae")), 400, "tag is empty"},
        {target(with(recordParts(res::QueryAddressHead, "Rose", "Rosaceae"),
                     res::QueryFirstChoiceLink, "Singing")) +
             "&month=May",
         400, "care task is not known"},
        {target(with(recordParts(res::QueryAddressHead, "Rose", "Rosaceae"),
                     res::QueryFirstChoiceLink, "Watering")) +
             "&month=Smarch",
         400, "month is not known"},
        {"/topics?tag=a%2&family=Rosaceae", 400, "broken percent escape"},
        {"/topics?tag=a%zz&family=Rosaceae", 400, "broken percent escape"},
        {"/topics?tag=%FF%FE&family=Rosaceae", 400, "not UTF-8"},
        {"/topics?tag=a&tag=b", 400, "given twice"},
        {"/nothing/here", 404, "nothing at this address"},
        {"/", 404, "nothing at this address"},
        {"/Rosaceae/pictures/rose.png", 404, "nothing at this address"},
        {"/Cactoids/pictures/family.svg", 404, "nothing at this address"},
        {"/Rosaceae/pictures/%zz.svg", 400, "broken percent escape"},
        {"*", 404, "nothing at this address"},
        {"http://127.0.0.1:8601/topics", 404, "nothing at this address"},
    };
    for (const auto& c : cases) {
        // Even refusals have a JSON body, holding the same status and an error text that contains
        // the expected words.
        auto body = answerJson(c.target, c.status);
        EXPECT_EQ(body.at("status"), c.status);
        EXPECT_NE(body.at("error").get<std::string>().find(c.message), std::string::npos)
            << c.target << ": " << body.dump();
    }
    // A registration sent as POST is refused with 405, so only GET is served.
    auto posted = plants.answer("POST", registerTarget("Rose", "Rosaceae", "Red"));
    EXPECT_EQ(posted.status, 405);
}

TEST_F(PlantServiceTest, APlantPictureShowsItsTagAsText) {
    // The tag decodes to `<b> & "x"`, and the picture must show it as escaped text, with no live
    // markup.
    auto picture = plants.answer("GET", "/Rosaceae/pictures/%3Cb%3E%20%26%20%22x%22.svg");
    ASSERT_EQ(picture.status, 200);
    EXPECT_NE(picture.body.find("&lt;b&gt; &amp; &quot;x&quot;"), std::string::npos);
    EXPECT_EQ(picture.body.find("<b>"), std::string::npos);
}

TEST(PlantServiceBasePathTest, ServesUnderTheBaseAddressPath) {
    // With a base path, only targets under "/api/v1" are served, and the same path without it
    // gives 404.
    service::PlantService plants("/api/v1");
    EXPECT_EQ(plants.answer("GET", "/api/v1/Rosaceae/pictures/family.svg").status, 200);
    EXPECT_EQ(plants.answer("GET", "/Rosaceae/pictures/family.svg").status, 404);
}

// A raw HTTP exchange, so that odd requests can be sent as they are.
struct Exchange {
    // The status stays 0 when the reply does not start with an HTTP/1.1 status line, for example
    // when the server just closed.
    int status = 0;
    std::string head;
    std::string body;
};

Exchange sendRaw(unsigned short port, const std::string& request) {
    asio::io_context io;
    tcp::socket socket(io);
    // The throwing overload of connect is used, so a server that is not listening fails the test
    // at once.
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    // The server may answer and stop reading before all of an oversized request is sent.
    boost::system::error_code error;
    // The error is captured rather than thrown, because the server may close the connection before
    // an oversized request is fully written.
    asio::write(socket, asio::buffer(request), error);
    // Nothing more will come: a cut-off request ends at once instead of at the idle limit.
    socket.shutdown(tcp::socket::shutdown_send, error);
    std::string received;
    // Reads until the server closes; the end-of-file error is expected there and is ignored.
    asio::read(socket, asio::dynamic_buffer(received), error);
    Exchange result;
    // The reply is split at the first blank line, so with pipelined requests the body holds the
    // first reply's body and all later replies. That is why the keep-alive test searches the body
    // for both answers.
    auto split = received.find("\r\n\r\n");
    result.head = received.substr(0, split);
    result.body = split == std::string::npos ? "" : received.substr(split + 4);
    if (received.starts_with("HTTP/1.1 ")) {
        // "HTTP/1.1 " is nine characters, so the next three are the status code; stoi throws if
        // they are not digits.
        result.status = std::stoi(received.substr(9, 3));
    }
    return result;
}

Exchange get(unsigned short port, const std::string& target) {
    // Connection: close makes the server end the connection after one reply, which ends the read
    // in sendRaw at end-of-file.
    return sendRaw(port,
                   "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

// The service's server on a free loopback port, run on a thread of its own.
class RunningService {
public:
    // `watch` sets the server's hooks before it starts.
    explicit RunningService(service::Limits limits = {},
                            const std::function<void(service::Server&)>& watch = {})
        : server(io, {asio::ip::make_address("127.0.0.1"), 0}, plants, limits) {
        // Hooks must be set before start so that no connection is handled without them.
        if (watch) {
            watch(server);
        }
        // The server is bound to port 0, so the system picks a free port, which server.port() then
        // reports.
        server.start();
        thread = std::thread([this] { io.run(); });
    }
    ~RunningService() {
        // stop is posted so that it runs on the io thread among the server's handlers; io.stop
        // then makes run() return, so the join can complete.
        asio::post(io, [this] {
            server.stop();
            io.stop();
        });
        thread.join();
    }
    // Members are constructed in declaration order, so io and plants exist before server, whose
    // constructor takes both, and they are destroyed after it.
    asio::io_context io;
    service::PlantService plants;
    service::Server server;
    std::thread thread;
};

class ServiceServerTest : public ::testing::Test {
protected:
    // Each test gets its own running server with default limits.
    RunningService running;
    service::Server& server = running.server;
};

TEST_F(ServiceServerTest, AnswersOverHttpAndKeepsAConnectionAlive) {
    const auto first = registerTarget("Sage", "Lamiaceae", "Grey");
    const auto second = registerTarget("Sage", "Lamiaceae", "Silver");
    // Two requests go on one connection. The first has no Connection: close, so the server must
    // keep the connection open for the second, which asks for German and then closes.
    auto both =
        sendRaw(server.port(), "GET " + first + " HTTP/1.1\r\nHost: x\r\n\r\nGET " + second +
                                   " HTTP/1.1\r\nHost: x\r\nAccept-Language: de-AT,de;q=0.9\r\n"
                                   "Connection: close\r\n\r\n");
    EXPECT_EQ(both.status, 200);
    EXPECT_NE(both.body.find(R"([{"status":"accepted"}])"), std::string::npos) << both.body;
    // The refusal says why in the language the request asks for.
    EXPECT_NE(both.body.find(R"([{"status":"already-registered","message":"Unter diesem Etikett)"),
              std::string::npos)
        << both.body;

    // A new connection after the pipelined one must also be served, with the picture's content
    // type in the head.
    auto picture = get(server.port(), "/Poaceae/pictures/family.svg");
    EXPECT_EQ(picture.status, 200);
    EXPECT_NE(picture.head.find("Content-Type: image/svg+xml"), std::string::npos);
}

TEST_F(ServiceServerTest, SurvivesOddAndOversizedRequests) {
    const struct {
        std::string request;
        int status; // 0: the connection may simply close
    } cases[] = {
        {"GET /" + std::string(100000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 431},
        {"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'b') + "\r\n\r\n", 431},
        {std::string("\x00\x01\x02 nonsense\r\n\r\n", 16), 400},
        {"GET /topics HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", 400},
        {"DELETE /topics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 405},
        {"GET /%%%%%% HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 404},
        {"GET /topics?%%=%% HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 400},
        {"GET /topics", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        // sendRaw shuts down its sending side, so a cut-off request ends at once instead of
        // waiting for the idle limit.
        auto reply = sendRaw(server.port(), c.request);
        if (c.status != 0) {
            EXPECT_EQ(reply.status, c.status) << c.request.substr(0, 60);
            // Every refusal with a status must carry a JSON body with an "error" field.
            EXPECT_NE(reply.body.find("\"error\""), std::string::npos) << reply.body;
        }
    }
    // Random targets: every one gets an answer, and the service stays up.
    // NOLINTNEXTLINE(cert-msc51-cpp): a fixed seed repeats a failing sequence
    std::mt19937 random(7);
    // Besides URL punctuation, the alphabet holds a control byte, a lone UTF-8 continuation byte
    // and a two-byte UTF-8 sequence, so the targets include broken and split UTF-8.
    const std::string alphabet = "abc/?&=%#+ ~._-0123456789ABCDEFxyz\x7f\x80\xC3\xA9";
    for (int i = 0; i < 300; ++i) {
        std::string junk = "/";
        // Each target is "/" followed by 0 to 59 random characters.
        for (int n = static_cast<int>(random() % 60); n > 0; --n) {
            junk += alphabet[random() % alphabet.size()];
        }
        for (char& c : junk) {
            // A space would end the target early in the request line, and '#' is replaced as well,
            // so each random target travels as one request-line token.
            if (c == ' ' || c == '#') {
                c = '+';
            }
        }
        auto reply = get(server.port(), junk);
        // Any of 200, 400 or 404 is fine; any other status, or 0 for no reply, fails.
        EXPECT_TRUE(reply.status == 200 || reply.status == 400 || reply.status == 404)
            << junk << " gave " << reply.status;
    }
    // After all the junk, the server must still answer a normal request.
    EXPECT_EQ(get(server.port(), "/Rosaceae/pictures/family.svg").status, 200);
}

// Counts what happens on the server's thread, for the test's thread to wait on.
class Happenings {
public:
    // add runs on the server's thread; the notify happens under the lock, so a waiter cannot check
    // the count and miss the change.
    void add() {
        const std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    // Waits until `count` have happened; false if they did not within a generous while.
    bool reach(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The predicate form handles spurious wakeups and returns the predicate's value when ten
        // seconds pass.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return count_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t count_ = 0;
};

// A client connection that sends nothing; tells whether the server closed it.
class IdleClient {
public:
    // The io_context is never run; only blocking socket calls are used, starting with the connect.
    explicit IdleClient(unsigned short port) : socket_(io_) {
        socket_.connect({asio::ip::make_address("127.0.0.1"), port});
    }
    // Waits up to `limit` for the server to close the connection.
    bool closedWithin(std::chrono::milliseconds limit) {
        ::timeval timeout{static_cast<time_t>(limit.count() / 1000),
                          static_cast<suseconds_t>(limit.count() % 1000 * 1000)};
        ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // The receive timeout set above splits the limit into seconds and microseconds: 1500 ms
        // gives 1 s and 500000 µs.
        char byte = 0;
        // recv returns 0 only on an orderly close by the server. A timeout or error gives -1, and
        // data would give 1, so both count as not closed.
        return ::recv(socket_.native_handle(), &byte, 1, 0) == 0;
    }

private:
    asio::io_context io_;
    tcp::socket socket_;
};

TEST(ServiceLimitsTest, AnIdleConnectionIsClosedAtTheIdleLimit) {
    // With a 200 ms idle limit, a client that never sends is closed well within five seconds, and
    // the server keeps serving afterwards.
    RunningService running({.idle = std::chrono::milliseconds(200)});
    IdleClient silent(running.server.port());
    EXPECT_TRUE(silent.closedWithin(std::chrono::seconds(5)));
    EXPECT_EQ(get(running.server.port(), "/Rosaceae/pictures/family.svg").status, 200);
}

TEST(ServiceLimitsTest, ConnectionsPastTheLimitAreClosedAtOnce) {
    Happenings ended;
    RunningService running({.maxConnections = 2}, [&](service::Server& server) {
        server.onConnectionEnded([&] { ended.add(); });
    });
    const auto port = running.server.port();
    // The first client is held by unique_ptr so that it can be destroyed, closing its socket,
    // partway through the test.
    auto first = std::make_unique<IdleClient>(port);
    IdleClient second(port);
    IdleClient third(port);
    // The third connection is over the limit of two and must be closed at once, while the second
    // stays open.
    EXPECT_TRUE(third.closedWithin(std::chrono::seconds(5)));
    EXPECT_FALSE(second.closedWithin(std::chrono::milliseconds(100)));
    first.reset();
    // Once the server has seen the first go, its place is free again.
    ASSERT_TRUE(ended.reach(1)) << "the server never saw the first connection end";
    EXPECT_EQ(get(port, "/Rosaceae/pictures/family.svg").status, 200);
}

TEST(ServiceLimitsTest, OutOfDescriptorsTheListenerPausesInsteadOfSpinning) {
    // The undefined-behaviour checker probes memory through a pipe of its own, which a process
    // without descriptors cannot open: it would report every object as invalid.
    if (underAddressSanitizer) {
        // In that build the test is skipped, with the reason given in the skip message.
        GTEST_SKIP() << "runs in the plain and the thread-checked builds";
    }
    // The pause after a failed accept is the test's: it ends when the test says so.
    Happenings paused;
    std::mutex resumesMutex;
    std::vector<std::function<void()>> resumes;
    // resume(n) ends the pause with index n; at() throws if that pause has not happened yet.
    const auto resume = [&](std::size_t pause) {
        const std::lock_guard lock(resumesMutex);
        resumes.at(pause)();
    };
    RunningService running({}, [&](service::Server& server) {
        // The hook runs on the server's thread. It stores the resume function under the mutex,
        // because the test thread reads the list, and only then counts the pause.
        server.replaceAcceptPause([&](std::function<void()> resumeAccepting) {
            {
                const std::lock_guard lock(resumesMutex);
                resumes.push_back(std::move(resumeAccepting));
            }
            paused.add();
        });
    });
    ::rlimit saved{};
    // The old limit is saved so that it can be restored.
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    ::rlimit lowered = saved;
    // The soft limit is capped at 256 so that filling the descriptor table needs only a few
    // hundred dups.
    lowered.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    // Take every descriptor but one, which the client's socket then takes: the service has
    // none left to accept it with, and the client stays queued.
    std::vector<int> taken;
    // dup fails once the table is full, leaving taken holding every free descriptor.
    for (int fd; (fd = ::dup(STDERR_FILENO)) >= 0;) {
        taken.push_back(fd);
    }
    ::close(taken.back());
    taken.pop_back();
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    ::sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(running.server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // connect succeeds without the server accepting, since the system completes the connection
    // into the listen queue; the server's accept then fails for lack of descriptors.
    ASSERT_EQ(::connect(client, reinterpret_cast<const ::sockaddr*>(&address), sizeof address), 0);

    // The listener fails, then pauses: it tries no more until the pause ends, and fails and
    // pauses again after it while descriptors still lack.
    const bool pausedOnce = paused.reach(1);
    const auto failedInFirstPause = running.server.failedAccepts();
    if (pausedOnce) {
        resume(0);
    }
    const bool pausedTwice = pausedOnce && paused.reach(2);
    const auto failedInSecondPause = running.server.failedAccepts();

    // Descriptors and the limit are restored before any ASSERT, so an early return does not leave
    // the process without descriptors.
    for (int fd : taken) {
        ::close(fd);
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(pausedOnce) << "the listener never met the lack of descriptors";
    EXPECT_EQ(failedInFirstPause, 1u) << "the listener tried again without pausing";
    ASSERT_TRUE(pausedTwice) << "the listener did not try again after its pause";
    EXPECT_EQ(failedInSecondPause, 2u);
    // The second pause ends with descriptors free again, so the queued client is accepted.
    resume(1);

    // With descriptors back, the queued client is served.
    const std::string request =
        "GET /Rosaceae/pictures/family.svg HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::send(client, request.data(), request.size(), 0),
              static_cast<ssize_t>(request.size()));
    // MSG_WAITALL waits for all 12 bytes, exactly "HTTP/1.1 200".
    char head[12] = {};
    EXPECT_EQ(::recv(client, head, sizeof head, MSG_WAITALL), static_cast<ssize_t>(sizeof head));
    EXPECT_EQ(std::string(head, sizeof head), "HTTP/1.1 200");
    ::close(client);
}

struct AdviceItem {
    core::Text task, month, advice, detail;
    // Each Property pairs a reply key with a member, in the key order of FourValueRecordKeys. The
    // static local array is built once, on first call.
    static const auto& properties() {
        static const std::array list{
            core::Property<AdviceItem>{res::FourValueRecordKeys[0], &AdviceItem::task},
            core::Property<AdviceItem>{res::FourValueRecordKeys[1], &AdviceItem::month},
            core::Property<AdviceItem>{res::FourValueRecordKeys[2], &AdviceItem::advice},
            core::Property<AdviceItem>{res::FourValueRecordKeys[3], &AdviceItem::detail}};
        return list;
    }
};

// The coroutine writes the reply through the pointer only when the query completes, so the caller
// must keep the optional alive until then; the test reads it only after the UI loop is idle.
core::Flow askForAdvice(std::vector<AddressPart> parts,
                        std::optional<remote::Reply<AdviceItem>>* into) {
    *into = co_await remote::query<AdviceItem>(std::move(parts));
}

TEST_F(ServiceServerTest, TheRemoteQueryReadsItsReplies) {
    // The query's base address is pointed at this test's server, so remote::query talks to it.
    remote::setServiceBaseAddressForTesting("http://127.0.0.1:" + std::to_string(server.port()) +
                                            "/");
    std::optional<remote::Reply<AdviceItem>> reply;
    askForAdvice(with(with(recordParts(res::QueryAddressHead, "Tom & Jerry", "Solanaceae"),
                           res::QueryFirstChoiceLink, "Pest control"),
                      res::QuerySecondChoiceLink, "July"),
                 &reply);
    // Runs the UI loop until it is idle, or at most 30 seconds, so that the query can finish.
    EXPECT_TRUE(core::UiLoop::runUntilIdle(std::chrono::seconds(30)));
    // The global base address and the loop are reset before any ASSERT, so a failure leaves no
    // state behind for later tests.
    remote::setServiceBaseAddressForTesting(std::nullopt);
    core::UiLoop::reset();
    ASSERT_TRUE(reply.has_value());
    ASSERT_TRUE(reply->ok()) << reply->error().words;
    const auto& items = reply->value().items;
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].task, "Pest control");
    EXPECT_EQ(items[0].month, "July");
    EXPECT_NE(items[0].advice->find("blight"), std::string::npos);
}

// The built executable, started as scripts/run starts it but on a free port.
class ServiceProcess {
public:
    explicit ServiceProcess(std::vector<std::string> arguments) {
        int pipe[2];
        // The child's standard output goes to the pipe's write end, so the first line it prints
        // can be read here.
        if (::pipe(pipe) != 0) {
            throw std::runtime_error("no pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
        // The child closes the read end it inherits; the parent closes the write end after the
        // spawn, so the read sees end-of-file once the child is gone.
        posix_spawn_file_actions_addclose(&actions, pipe[0]);
        // argv[0] is the executable's own path, followed by the given arguments.
        arguments.insert(arguments.begin(), PLANT_SERVICE_PATH);
        std::vector<char*> argv;
        // One extra slot is reserved for the null pointer that ends argv.
        argv.reserve(arguments.size() + 1);
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        // posix_spawn returns an error number instead of setting errno, and here any nonzero value
        // means the start failed.
        const int failed =
            posix_spawn(&pid_, PLANT_SERVICE_PATH, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            ::close(pipe[0]);
            ::close(pipe[1]);
            throw std::runtime_error("cannot start the service");
        }
        ::close(pipe[1]);
        // The read end is wrapped in a FILE so that fgets can read a line at a time.
        output_ = ::fdopen(pipe[0], "r");
    }
    ~ServiceProcess() {
        // pid_ is set back to 0 by stop and wait, so only a child not yet reaped is killed and
        // then reaped here.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        (void)std::fclose(output_);
    }
    std::string firstLine() {
        char line[256] = {};
        // fgets reads up to 255 characters or through the newline; at end-of-file the result is an
        // empty string.
        return std::fgets(line, sizeof line, output_) ? line : "";
    }
    // Ends it as Ctrl-C would; gives its exit status.
    int stop(int signal = SIGTERM) {
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
        // The exit code is given only for a normal exit; death by a signal gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Waits for a child that ends by itself, as with a refused address, and gives its exit code or
    // -1.
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = 0;
    FILE* output_ = nullptr;
};

TEST(ServiceExecutableTest, ListensOnTheGivenLoopbackPortAndEndsOnASignal) {
    // Port 0 lets the system choose a port, and the service prints the one it got on its first
    // line.
    ServiceProcess process({"--port", "0"});
    const auto line = process.firstLine();
    const std::string prefix = "plant-service: listening on http://127.0.0.1:";
    ASSERT_TRUE(line.starts_with(prefix)) << line;
    // stoi stops at the first character that is not a digit, so whatever follows the port number
    // on the line is ignored.
    const auto port = static_cast<unsigned short>(std::stoi(line.substr(prefix.size())));
    auto reply = get(port, registerTarget("Basil", "Lamiaceae", "Sweet"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"([{"status":"accepted"}])");
    // On SIGTERM the service must end with exit code 0.
    EXPECT_EQ(process.stop(), 0);
}

TEST(ServiceExecutableTest, RefusesAnAddressOffThisMachine) {
    // Each address is one the service must refuse before listening, either not loopback or not an
    // address at all, ending with exit code 2.
    for (auto address : {"192.0.2.1", "0.0.0.0", "not-an-address"}) {
        ServiceProcess process({"--address", address, "--port", "0"});
        EXPECT_EQ(process.wait(), 2) << address;
    }
}

} // namespace
