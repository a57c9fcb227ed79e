#pragma once
// The service's small data set about garden plants: one entry per plant family, and the care
// advice, topics, products and offers made from it. It is read from the data files compiled into
// the service (data/: plants.json, and one file of texts per language), checked once, then only
// read.
#include "Languages.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace service {

enum class Shape { Flower, Cactus, Rosette, Grass };

// One text in each language, in the order of res::Language.
using Texts = std::array<std::string, res::LanguageCount>;

inline const std::string& in(const Texts& texts, res::Language language) {
    return texts[static_cast<std::size_t>(language)];
}

// A family's texts for people come in every language; its name is the botanical one in all.
struct Family {
    std::string name; // as the application's choices write it
    Texts common;     // "rose family"
    Texts examples;   // "roses, apples, strawberries"
    Texts soil;
    Texts pests;
    Texts pruning;
    int water = 0;       // 0 dry, 1 moderate, 2 moist
    bool hardy = false;  // survives frost outdoors
    std::string compost; // the products that suit it, by their names in the data files
    std::string feed;
    std::string extraTopic; // as the service knows it
    Shape shape = Shape::Flower;
    int petals = 0;
    std::string petalColour;
    std::string centreColour;
};

const Family* findFamily(std::string_view name);

struct Advice {
    std::string advice;
    std::string detail;
};
// Care advice for a task (one of the five, as the service knows it) in a month (0-11), in the
// language asked for; none for an unknown task.
std::optional<std::vector<Advice>> adviceFor(const Family& family, std::string_view task, int month,
                                             res::Language language);

// The family's care topics in the language asked for.
std::vector<std::string> topicsFor(const Family& family, res::Language language);
// A topic as the service knows it, named in any language it speaks.
std::string_view canonicalTopic(std::string_view topic);
// Products for a topic (as the service knows it) of the family, in the language asked for;
// empty for a topic it does not have.
std::vector<std::string> productsFor(const Family& family, std::string_view topic,
                                     res::Language language);

struct Offer {
    std::string offer;
    std::string shop;
    std::string size;
    std::string price;
};
// Offers for a product of a topic of the family, in the language asked for; the product may be
// named in any language the service speaks. Empty for one it does not have.
std::vector<Offer> offersFor(const Family& family, std::string_view topic, std::string_view product,
                             res::Language language);

} // namespace service
