/*
 * These tests check the AMF0 reader and writer. A value holding every kind of Value goes through a
 * write, a read and a second write, and both writes must give the same bytes. Hand-made byte runs
 * check that input written elsewhere is read, and that cut, lying, deep or unknown input is
 * refused. EncodedObject keeps an object's properties as their encoded bytes and builds a Value
 * only when one is asked for. Each test passes `pos` as a cursor that read() moves past what it
 * took.
 */
#include "flv/amf0.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>

namespace tl::flv::amf0 {
namespace {

// Builds one ECMA array holding every type the writer is tested with. Date, reference, XML and
// long-string values are made by setting fields by hand, since no factory is used for them here.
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
    // The object is built first and then given the TypedObject type, with its class name stored in
    // `text`.
    Value typed = Value::makeObject({{"x", Value::makeNumber(1)}});
    typed.type = Type::TypedObject;
    typed.text = "com.example.Point";
    Value longText;
    longText.type = Type::LongString;
    longText.text = "short but long-typed";
    Value undefined;
    undefined.type = Type::Undefined;
    // The empty key matters because an object's end marker (0x00 0x00 0x09) also begins with a
    // zero-length key, so only the type byte after it tells the two apart.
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
    // read() must take exactly the bytes write() produced, no more and no fewer.
    EXPECT_EQ(pos, first.size());
    EXPECT_EQ(*back, everyType());
    Bytes second;
    write(second, *back);
    EXPECT_EQ(second, first);
}

// Bytes traced: 0x02 marks a string of length 0x000A, "onMetaData". 0x08 starts an ECMA array
// whose count says 5. Then comes key "w" and a number marker 0x00 with eight big-endian double
// bytes, asserted below as 160. Last is 0x00 0x00 0x09, which ends the array despite the count.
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
    // A strict array claiming 0xFFFFFFFF elements followed by one byte.
    const Bytes lyingCount{0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x05};
    std::size_t pos = 0;
    EXPECT_FALSE(read(lyingCount, pos).has_value());

    Bytes deep; // strict arrays of one element, nested a thousand deep
    for (int i = 0; i < 1000; ++i)
        appendU32((deep.push_back(0x0A), deep), 1);
    pos = 0;
    EXPECT_FALSE(read(deep, pos).has_value());

    // 0x11 is a type byte that read() must not accept.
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
    // A number array read back uses the compact `numbers` list, not one Value per element.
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
    // 70000 bytes cannot fit the 16-bit length of a short string (at most 65535), so the writer
    // must use the long form.
    const Value big = Value::makeString(std::string(70000, 'x'));
    Bytes bytes;
    write(bytes, big);
    EXPECT_EQ(bytes[0], static_cast<std::uint8_t>(Type::LongString));
    std::size_t pos = 0;
    const auto back = read(bytes, pos);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->text, big.text);
}

// Values that cost the reader far more than their bytes (a strict array of a million nulls: a
// megabyte, and a hundred of them as Values) are not built; an object that holds them is still
// read as it stands, and written back the same, its other values read when asked for.
TEST(Amf0, ManySmallValuesAreKeptAsTheyStandNotBuilt) {
    Bytes nulls{static_cast<std::uint8_t>(Type::StrictArray)};
    appendU32(nulls, 1u << 20);
    // 1 << 20 = 1048576 one-byte null markers follow the count.
    nulls.resize(nulls.size() + (1u << 20), static_cast<std::uint8_t>(Type::Null));
    std::size_t pos = 0;
    EXPECT_FALSE(read(nulls, pos).has_value());

    // ECMA array header with a count hint of 3, followed by length-prefixed keys from writeKey.
    Bytes object{static_cast<std::uint8_t>(Type::EcmaArray), 0, 0, 0, 3};
    const auto property = [&object](std::string_view key, const Bytes& value) {
        writeKey(object, key);
        object.insert(object.end(), value.begin(), value.end());
    };
    Bytes width;
    write(width, Value::makeNumber(640));
    Bytes text;
    write(text, Value::makeString("x"));
    property("width", width);
    property("many", nulls);
    property("width", text); // a second of the same name
    // Object end marker: an empty key, then type 9.
    object.insert(object.end(), {0, 0, 9});

    const Bytes prefix{1, 2, 3};
    Bytes bytes = prefix;
    bytes.insert(bytes.end(), object.begin(), object.end());
    // Reading starts at offset 3, past the prefix.
    auto kept = EncodedObject::read(bytes, prefix.size());
    ASSERT_TRUE(kept.has_value());
    ASSERT_EQ(kept->size(), 3u);
    EXPECT_EQ(kept->key(1), "many");
    // find() gives the index of the first property with that key, which is why value("width")
    // below yields 640.
    EXPECT_EQ(kept->find("width"), 0u);
    EXPECT_FALSE(kept->find("height"));
    EXPECT_EQ(kept->value("width"), Value::makeNumber(640));
    EXPECT_FALSE(kept->value("many")) << "too costly to build";
    Bytes many;
    writeKey(many, "many");
    many.insert(many.end(), nulls.begin(), nulls.end());
    EXPECT_TRUE(std::ranges::equal(kept->encoded(1), many));

    // Erasing index 0 leaves the second "width", so the string is now the one found.
    kept->eraseIf([&](std::size_t i) { return i == 0; });
    ASSERT_EQ(kept->size(), 2u);
    EXPECT_EQ(kept->key(0), "many");
    EXPECT_EQ(kept->value("width"), Value::makeString("x"));
}

TEST(Amf0, AnObjectKeptAsItStandsIsCheckedAsThoroughlyAsOneRead) {
    Bytes whole;
    write(whole, everyType());
    ASSERT_TRUE(EncodedObject::read(whole, 0).has_value());
    EXPECT_EQ(EncodedObject::read(whole, 0)->size(), everyType().properties.size());
    // Cut inside a value, or nested past the depth read() takes: refused alike.
    for (std::size_t cut = 1; cut + 3 < whole.size(); ++cut) {
        const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        std::size_t pos = 0;
        // For every cut, keeping the object as it stands must refuse exactly the inputs that
        // read() refuses.
        EXPECT_EQ(EncodedObject::read(part, 0).has_value(), read(part, pos).has_value())
            << "cut " << cut;
    }
    // 1000 objects nested one inside another, each under key "a", with no end markers.
    Bytes deep{static_cast<std::uint8_t>(Type::Object)};
    for (int i = 0; i < 1000; ++i) {
        writeKey(deep, "a");
        deep.push_back(static_cast<std::uint8_t>(Type::Object));
    }
    EXPECT_FALSE(EncodedObject::read(deep, 0).has_value());
    Bytes number;
    write(number, Value::makeNumber(1));
    EXPECT_FALSE(EncodedObject::read(number, 0).has_value()) << "not an object";
}

TEST(Amf0, SetReplacesInPlaceAndAppendsNewKeys) {
    Value v = Value::makeEcmaArray({{"a", Value::makeNumber(1)}, {"b", Value::makeNumber(2)}});
    // Replacing keeps "a" at index 0. A new key is appended at the end, so "c" lands at index 2.
    v.set("a", Value::makeBoolean(true));
    v.set("c", Value::makeNumber(3));
    ASSERT_EQ(v.properties.size(), 3u);
    EXPECT_EQ(v.properties[0].key, "a");
    EXPECT_EQ(v.properties[0].value.type, Type::Boolean);
    EXPECT_EQ(v.properties[2].key, "c");
}

} // namespace
} // namespace tl::flv::amf0
