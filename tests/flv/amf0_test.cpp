#include "flv/amf0.h"

#include <gtest/gtest.h>
#include <limits>

namespace tl::flv::amf0 {
namespace {

Value everyType() {
    Value date;
    date.type = Type::Date;
    date.number = 1.6e12;
    date.timezone = -60;
    Value reference;
    reference.type = Type::Reference;
    reference.reference = 7;
    Value xml;
    xml.type = Type::XmlDocument;
    xml.text = "<a/>";
    Value typed = Value::makeObject({{"x", Value::makeNumber(1)}});
    typed.type = Type::TypedObject;
    typed.text = "com.example.Point";
    Value longText;
    longText.type = Type::LongString;
    longText.text = "short but long-typed";
    Value undefined;
    undefined.type = Type::Undefined;
    return Value::makeEcmaArray({
        {"duration", Value::makeNumber(12.5)},
        {"nan", Value::makeNumber(std::numeric_limits<double>::quiet_NaN())},
        {"stereo", Value::makeBoolean(true)},
        {"encoder", Value::makeString("Lavf")},
        {"", Value::makeString("empty key")},
        {"nested", Value::makeObject({{"inner", Value::makeStrictArray(
                                                    {Value::makeNumber(1), Value{}, undefined})}})},
        {"date", date},
        {"ref", reference},
        {"xml", xml},
        {"typed", typed},
        {"long", longText},
        {"unknownKeyKept", Value::makeString("yes")},
    });
}

TEST(Amf0, EveryTypeSurvivesARoundTripByteForByte) {
    Bytes first;
    write(first, everyType());
    std::size_t pos = 0;
    const auto back = read(first, pos);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(pos, first.size());
    EXPECT_EQ(*back, everyType());
    Bytes second;
    write(second, *back);
    EXPECT_EQ(second, first);
}

TEST(Amf0, ReadsTheBytesOtherWritersProduce) {
    // onMetaData as written elsewhere: ECMA array with a wrong count hint, ended by a marker.
    const Bytes bytes{0x02, 0x00, 0x0A, 'o',  'n',  'M',  'e',  't',  'a',  'D',
                      'a',  't',  'a',  0x08, 0x00, 0x00, 0x00, 0x05, // count says 5, there is 1
                      0x00, 0x01, 'w',  0x00, 0x40, 0x64, 0x00, 0x00, 0x00, 0x00,
                      0x00, 0x00, 0x00, 0x00, 0x09};
    std::size_t pos = 0;
    EXPECT_EQ(readScriptName(bytes, pos), "onMetaData");
    const auto value = read(bytes, pos);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, Type::EcmaArray);
    ASSERT_NE(value->find("w"), nullptr);
    EXPECT_EQ(value->find("w")->number, 160.0);
    EXPECT_EQ(pos, bytes.size());
}

TEST(Amf0, DamagedInputIsRefusedNotTrusted) {
    Bytes whole;
    write(whole, everyType());
    // Every cut inside a nested value fails cleanly; only a cut at the top-level object's end
    // marker may be read as the (lenient) end of the object.
    for (std::size_t cut = 0; cut + 3 < whole.size(); ++cut) {
        const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        std::size_t pos = 0;
        const auto value = read(part, pos);
        if (value) {
            EXPECT_LT(value->properties.size(), everyType().properties.size()) << "cut " << cut;
        }
    }
    const Bytes lyingCount{0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x05};
    std::size_t pos = 0;
    EXPECT_FALSE(read(lyingCount, pos).has_value());

    Bytes deep; // strict arrays of one element, nested a thousand deep
    for (int i = 0; i < 1000; ++i)
        appendU32((deep.push_back(0x0A), deep), 1);
    pos = 0;
    EXPECT_FALSE(read(deep, pos).has_value());

    const Bytes unknownType{0x11, 0x00};
    pos = 0;
    EXPECT_FALSE(read(unknownType, pos).has_value());
}

TEST(Amf0, NumberArraysStayCompactAndMixedOnesKeepTheirOrder) {
    Bytes bytes;
    write(bytes, Value::makeNumberArray({1.5, 2, 3}));
    std::size_t pos = 0;
    const auto numbers = read(bytes, pos);
    ASSERT_TRUE(numbers.has_value());
    EXPECT_EQ(numbers->numbers, (std::vector<double>{1.5, 2, 3}));
    EXPECT_TRUE(numbers->elements.empty());

    // Numbers, then something else: every element becomes a Value, in order.
    const Value mixed = Value::makeStrictArray(
        {Value::makeNumber(1), Value::makeNumber(2), Value::makeString("x"), Value::makeNumber(3)});
    bytes.clear();
    write(bytes, mixed);
    pos = 0;
    const auto back = read(bytes, pos);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, mixed);
    Bytes again;
    write(again, *back);
    EXPECT_EQ(again, bytes);
}

TEST(Amf0, StringsTooLongForTheShortFormAreWrittenLong) {
    const Value big = Value::makeString(std::string(70000, 'x'));
    Bytes bytes;
    write(bytes, big);
    EXPECT_EQ(bytes[0], static_cast<std::uint8_t>(Type::LongString));
    std::size_t pos = 0;
    const auto back = read(bytes, pos);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->text, big.text);
}

TEST(Amf0, SetReplacesInPlaceAndAppendsNewKeys) {
    Value v = Value::makeEcmaArray({{"a", Value::makeNumber(1)}, {"b", Value::makeNumber(2)}});
    v.set("a", Value::makeBoolean(true));
    v.set("c", Value::makeNumber(3));
    ASSERT_EQ(v.properties.size(), 3u);
    EXPECT_EQ(v.properties[0].key, "a");
    EXPECT_EQ(v.properties[0].value.type, Type::Boolean);
    EXPECT_EQ(v.properties[2].key, "c");
}

} // namespace
} // namespace tl::flv::amf0
