// The stand-in's data files: whole in every language, and every fault in them found at start.
#include <service/DataFiles.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

// Each problem that problemsOf finds in the untouched built-in files is reported as a failure of
// its own, so the test passes only when the list is empty.
TEST(PlantDataTest, EveryLanguageHoldsEveryEntryOfEnglishAndNoOther) {
    for (const auto& problem : service::problemsOf(service::builtInDataFiles())) {
        ADD_FAILURE() << problem;
    }
}

// The built-in files, parsed, to be spoilt one way or another.
class SpoiltFiles {
public:
    // Every built-in file is parsed here, and Json::parse throws on text that is not JSON. The
    // fixture therefore relies on all built-in files being valid before any of them is spoilt.
    SpoiltFiles() {
        for (const auto& [name, text] : service::builtInDataFiles()) {
            files_.emplace(name, Json::parse(text));
        }
    }
    // at throws std::out_of_range for a name that is not held, including one dropped by remove. A
    // spoil must not index a file it has already removed.
    Json& operator[](const std::string& name) { return files_.at(name); }
    void remove(const std::string& name) { files_.erase(name); }
    // The raw text is kept apart from the parsed files and wins over them in problems, because it
    // is written into texts afterwards. It can also add back a file that was removed.
    void replace(const std::string& name, std::string text) { broken_[name] = std::move(text); }

    // Each file is dumped back to text, and ordered_json keeps the key order it was parsed with.
    // Because texts is a std::map, the files reach problemsOf sorted by name.
    std::vector<std::string> problems() {
        std::map<std::string, std::string> texts;
        for (const auto& [name, json] : files_) {
            texts[name] = json.dump();
        }
        for (const auto& [name, text] : broken_) {
            texts[name] = text;
        }
        service::DataFiles files;
        for (const auto& [name, text] : texts) {
            files.emplace_back(name, text);
        }
        return service::problemsOf(files);
    }

private:
    std::map<std::string, Json> files_;
    std::map<std::string, std::string> broken_;
};

// Each problem starts with a newline and an indent, so the list reads one problem per line after
// the "found:" in the failure message.
std::string listed(const std::vector<std::string>& problems) {
    std::string all;
    for (const auto& problem : problems) {
        all += "\n  " + problem;
    }
    return all;
}

// An expected string only has to begin some reported problem. Other problems that the same
// spoiling causes may appear too, and they are not checked.
TEST(PlantDataTest, EachFaultOfTheFilesIsNamed) {
    using Pointer = Json::json_pointer;
    const struct {
        const char* fault;
        std::function<void(SpoiltFiles&)> spoil;
        std::vector<std::string> named; // each must be among the problems
    } cases[] = {
        {"entries missing in two languages: both are named",
         [](SpoiltFiles& files) {
             files["de.json"].at(Pointer("/advice/feeding")).erase("resume");
             files["ar.json"].at("products").erase("bulbFood");
         },
         {"de.json lacks /advice/feeding/resume", "ar.json lacks /products/bulbFood"}},
        {"an entry English does not have",
         [](SpoiltFiles& files) { files["fr.json"]["topics"]["Mulching"] = "Paillage"; },
         {"fr.json holds /topics/Mulching, which en.json does not"}},
        {"a placeholder named otherwise",
         [](SpoiltFiles& files) {
             files["es.json"][Pointer("/advice/watering/likes")] = "{comun} en {soil}.";
         },
         {"es.json: /advice/watering/likes names {comun} {soil} where en.json names {common} "
          "{examples} {soil}"}},
        {"an empty text",
         [](SpoiltFiles& files) { files["ar.json"]["sizes"]["onePiece"] = ""; },
         {"ar.json: /sizes/onePiece is empty"}},
        {"a group where a text belongs",
         [](SpoiltFiles& files) { files["de.json"]["price"] = Json::object(); },
         {"de.json: /price is not a text"}},
        {"a language's file missing",
         [](SpoiltFiles& files) { files.remove("es.json"); },
         {"es.json is missing"}},
        {"a file that is not JSON",
         [](SpoiltFiles& files) { files.replace("fr.json", R"({"topics": {)"); },
         {"fr.json is not JSON"}},
        {"a family without texts",
         [](SpoiltFiles& files) {
             for (const auto* name : {"en.json", "de.json", "fr.json", "es.json", "ar.json"}) {
                 files[name].at("families").erase("Poaceae");
             }
         },
         {"plants.json: family Poaceae has no texts in en.json"}},
        {"a family the application offers is not known",
         [](SpoiltFiles& files) {
             auto& families = files["plants.json"].at("families");
             // This drops the last family of the array, and the expected message names Solanaceae.
             // Its texts are also removed from every language, so that the fault checked is the
             // family missing from plants.json.
             families.erase(families.end() - 1);
             for (const auto* name : {"en.json", "de.json", "fr.json", "es.json", "ar.json"}) {
                 files[name].at("families").erase("Solanaceae");
             }
         },
         {"plants.json lacks the family Solanaceae"}},
        {"a product or a size no language names",
         [](SpoiltFiles& files) {
             auto& plants = files["plants.json"];
             // The expected message names Amaryllidaceae, so this relies on that family being
             // first in the array.
             plants.at("families").at(0)["feed"] = "moonDust";
             plants[Pointer("/products/Watering/0/size")] = "oneBarrel";
         },
         {"plants.json: family Amaryllidaceae: its feed is no product of en.json",
          "plants.json: Watering has a size that en.json does not name"}},
        {"a pattern the answers cannot be made from, the same in every language",
         [](SpoiltFiles& files) {
             for (const auto* name : {"en.json", "de.json", "fr.json", "es.json", "ar.json"}) {
                 // The same pattern is written into every language, so all languages still agree
                 // on its placeholders. The fault checked is that the answers cannot be built from
                 // it.
                 files[name]["price"] = "{pounds}.{cents}";
             }
         },
         {"the answers for Amaryllidaceae cannot be made"}},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy of the files, so one case's spoiling never carries
        // into the next.
        SpoiltFiles files;
        c.spoil(files);
        const auto problems = files.problems();
        for (const auto& expected : c.named) {
            EXPECT_TRUE(std::any_of(
                problems.begin(), problems.end(),
                [&](const std::string& problem) { return problem.starts_with(expected); }))
                << c.fault << ": no problem starts with \"" << expected
                << "\"; found:" << listed(problems);
        }
    }
}

} // namespace
