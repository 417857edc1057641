#include "flv/amf0.h"

#include <algorithm>
#include <bit>

namespace tl::flv::amf0 {

namespace {

constexpr int kMaxDepth = 64;
constexpr std::uint8_t kObjectEnd = 0x09;

// Thrown inside the reader only; read() turns it into an empty result.
struct Malformed {};

class Parser {
public:
    explicit Parser(std::span<const std::uint8_t> data, std::size_t pos) : data_(data), pos_(pos) {}

    std::size_t pos() const { return pos_; }

    Value value(int depth) {
        if (depth > kMaxDepth)
            throw Malformed{};
        Value v;
        v.type = static_cast<Type>(u8());
        switch (v.type) {
        case Type::Number:
            v.number = f64();
            break;
        case Type::Boolean:
            v.boolean = u8() != 0;
            break;
        case Type::String:
            v.text = string(u16());
            break;
        case Type::LongString:
        case Type::XmlDocument:
            v.text = string(u32());
            break;
        case Type::Null:
        case Type::Undefined:
            break;
        case Type::Reference:
            v.reference = u16();
            break;
        case Type::Date:
            v.number = f64();
            v.timezone = static_cast<std::int16_t>(u16());
            break;
        case Type::TypedObject:
            v.text = string(u16());
            properties(v.properties, depth);
            break;
        case Type::EcmaArray:
            u32(); // a hint only: the end marker decides
            properties(v.properties, depth);
            break;
        case Type::Object:
            properties(v.properties, depth);
            break;
        case Type::StrictArray: {
            const std::uint32_t count = u32();
            // Every element takes at least one byte, which bounds what a lying count can cost.
            if (count > data_.size() - pos_)
                throw Malformed{};
            for (std::uint32_t i = 0; i < count; ++i) {
                Value element = value(depth + 1);
                if (element.type == Type::Number && v.elements.empty()) {
                    v.numbers.push_back(element.number);
                    continue;
                }
                // Not numbers only after all: every element becomes a Value.
                for (const double n : v.numbers)
                    v.elements.push_back(Value::makeNumber(n));
                v.numbers.clear();
                v.elements.push_back(std::move(element));
            }
            break;
        }
        default:
            throw Malformed{};
        }
        return v;
    }

    std::string string(std::size_t len) {
        need(len);
        std::string s(reinterpret_cast<const char*>(&data_[pos_]), len);
        pos_ += len;
        return s;
    }
    std::uint8_t u8() {
        need(1);
        return data_[pos_++];
    }
    std::uint16_t u16() {
        need(2);
        pos_ += 2;
        return loadU16(&data_[pos_ - 2]);
    }

private:
    void properties(std::vector<Property>& out, int depth) {
        for (;;) {
            // Some writers end the last object with the tag instead of the end marker.
            if (pos_ == data_.size())
                return;
            std::string key = string(u16());
            if (key.empty() && pos_ < data_.size() && data_[pos_] == kObjectEnd) {
                ++pos_;
                return;
            }
            out.push_back({std::move(key), value(depth + 1)});
        }
    }
    void need(std::size_t n) const {
        if (n > data_.size() - pos_)
            throw Malformed{};
    }
    std::uint32_t u32() {
        need(4);
        pos_ += 4;
        return loadU32(&data_[pos_ - 4]);
    }
    double f64() {
        need(8);
        pos_ += 8;
        return loadF64(&data_[pos_ - 8]);
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_;
};

void writeKey(Bytes& out, std::string_view key) {
    const auto len = static_cast<std::uint16_t>(std::min<std::size_t>(key.size(), 0xFFFF));
    appendU16(out, len);
    out.insert(out.end(), key.begin(), key.begin() + len);
}

void writeProperties(Bytes& out, const std::vector<Property>& props) {
    for (const Property& p : props) {
        writeKey(out, p.key);
        write(out, p.value);
    }
    out.insert(out.end(), {0, 0, kObjectEnd});
}

void writeLongText(Bytes& out, const std::string& text) {
    appendU32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

} // namespace

Value Value::makeNumber(double v) {
    Value value;
    value.type = Type::Number;
    value.number = v;
    return value;
}

Value Value::makeBoolean(bool v) {
    Value value;
    value.type = Type::Boolean;
    value.boolean = v;
    return value;
}

Value Value::makeString(std::string v) {
    Value value;
    value.type = Type::String;
    value.text = std::move(v);
    return value;
}

Value Value::makeObject(std::vector<Property> props) {
    Value value;
    value.type = Type::Object;
    value.properties = std::move(props);
    return value;
}

Value Value::makeEcmaArray(std::vector<Property> props) {
    Value value = makeObject(std::move(props));
    value.type = Type::EcmaArray;
    return value;
}

Value Value::makeNumberArray(std::vector<double> items) {
    Value value;
    value.type = Type::StrictArray;
    value.numbers = std::move(items);
    return value;
}

Value Value::makeStrictArray(std::vector<Value> items) {
    Value value;
    value.type = Type::StrictArray;
    value.elements = std::move(items);
    return value;
}

const Value* Value::find(std::string_view key) const {
    for (const Property& p : properties)
        if (p.key == key)
            return &p.value;
    return nullptr;
}

Value* Value::find(std::string_view key) {
    return const_cast<Value*>(static_cast<const Value*>(this)->find(key));
}

void Value::set(std::string key, Value value) {
    if (Value* existing = find(key))
        *existing = std::move(value);
    else
        properties.push_back({std::move(key), std::move(value)});
}

bool Value::operator==(const Value& o) const {
    // NaN is a legal number in metadata; a value read back must still equal the one written.
    const auto sameBits = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    return type == o.type && sameBits(number, o.number) && boolean == o.boolean &&
           timezone == o.timezone && reference == o.reference && text == o.text &&
           properties == o.properties && elements == o.elements &&
           std::equal(numbers.begin(), numbers.end(), o.numbers.begin(), o.numbers.end(), sameBits);
}

std::optional<Value> read(std::span<const std::uint8_t> data, std::size_t& pos) {
    try {
        Parser parser(data, pos);
        Value v = parser.value(0);
        pos = parser.pos();
        return v;
    } catch (const Malformed&) {
        return std::nullopt;
    }
}

std::optional<std::string> readScriptName(std::span<const std::uint8_t> body, std::size_t& pos) {
    try {
        Parser parser(body, pos);
        if (parser.u8() != static_cast<std::uint8_t>(Type::String))
            return std::nullopt;
        std::string name = parser.string(parser.u16());
        pos = parser.pos();
        return name;
    } catch (const Malformed&) {
        return std::nullopt;
    }
}

void write(Bytes& out, const Value& v) {
    const bool longText = v.type == Type::String && v.text.size() > 0xFFFF;
    appendU8(out, static_cast<std::uint8_t>(longText ? Type::LongString : v.type));
    switch (v.type) {
    case Type::Number:
        appendF64(out, v.number);
        break;
    case Type::Boolean:
        appendU8(out, v.boolean ? 1 : 0);
        break;
    case Type::String:
        if (longText)
            writeLongText(out, v.text);
        else
            writeKey(out, v.text);
        break;
    case Type::LongString:
    case Type::XmlDocument:
        writeLongText(out, v.text);
        break;
    case Type::Null:
    case Type::Undefined:
        break;
    case Type::Reference:
        appendU16(out, v.reference);
        break;
    case Type::Date:
        appendF64(out, v.number);
        appendU16(out, static_cast<std::uint16_t>(v.timezone));
        break;
    case Type::TypedObject:
        writeKey(out, v.text);
        writeProperties(out, v.properties);
        break;
    case Type::EcmaArray:
        appendU32(out, static_cast<std::uint32_t>(v.properties.size()));
        writeProperties(out, v.properties);
        break;
    case Type::Object:
        writeProperties(out, v.properties);
        break;
    case Type::StrictArray:
        appendU32(out, static_cast<std::uint32_t>(v.elements.size() + v.numbers.size()));
        for (const double n : v.numbers) {
            appendU8(out, static_cast<std::uint8_t>(Type::Number));
            appendF64(out, n);
        }
        for (const Value& e : v.elements)
            write(out, e);
        break;
    }
}

void writeScriptName(Bytes& out, std::string_view name) {
    appendU8(out, static_cast<std::uint8_t>(Type::String));
    writeKey(out, name);
}

} // namespace tl::flv::amf0
