// A small reader of coordinate triplets ("-x+1/2,y,z", "x,2x,1/4", "x+y+z-15/8,-x-y+z+5/8,x-y-z+5/8")
// and the closure of a set of operators, written apart from the library so that the tables can
// be checked against something that does not share their code.  Fractions are held exactly in
// units of 1/24, which covers every denominator the tables use.
#pragma once

#include <array>
#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace triplet_reader {

struct Affine {
    std::array<int, 3> coef{};   // factors of x, y, z
    int c24 = 0;                 // constant in 1/24
};

using Triplet = std::array<Affine, 3>;

inline std::optional<Affine> Read_Component(std::string_view s) {
    Affine a;
    std::size_t i = 0;
    if (s.empty()) return std::nullopt;
    while (i < s.size()) {
        int sign = 1;
        if (s[i] == '+' || s[i] == '-') {
            sign = s[i] == '-' ? -1 : 1;
            ++i;
        } else if (i != 0) {
            return std::nullopt;
        }
        int num = -1;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            num = (num < 0 ? 0 : num * 10) + (s[i] - '0');
            ++i;
        }
        if (i < s.size() && (s[i] == 'x' || s[i] == 'y' || s[i] == 'z')) {
            a.coef[s[i] - 'x'] += sign * (num < 0 ? 1 : num);
            ++i;
        } else if (num >= 0 && i < s.size() && s[i] == '/') {
            ++i;
            int den = 0;
            bool any = false;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
                den = den * 10 + (s[i] - '0');
                ++i;
                any = true;
            }
            if (!any || den == 0 || 24 % den != 0) return std::nullopt;
            a.c24 += sign * num * (24 / den);
        } else if (num >= 0) {
            a.c24 += sign * num * 24;
        } else {
            return std::nullopt;
        }
    }
    return a;
}

// Three comma-separated affine expressions; blanks around them are skipped.
inline std::optional<Triplet> Read_Triplet(std::string_view text) {
    std::string s;
    for (char c : text)
        if (c != ' ') s += c;
    Triplet t;
    std::size_t start = 0;
    for (int k = 0; k < 3; ++k) {
        std::size_t end = k < 2 ? s.find(',', start) : s.size();
        if (end == std::string::npos) return std::nullopt;
        auto a = Read_Component(std::string_view(s).substr(start, end - start));
        if (!a) return std::nullopt;
        t[k] = *a;
        start = end + 1;
    }
    return t;
}

// A symmetry operator: integer rotation, translation in 1/24 reduced to 0..23.
struct Op {
    std::array<std::array<int, 3>, 3> r{};
    std::array<int, 3> t{};
    bool operator<(const Op& o) const { return r != o.r ? r < o.r : t < o.t; }
    bool operator==(const Op& o) const { return r == o.r && t == o.t; }
};

inline int Mod24(int v) { return ((v % 24) + 24) % 24; }

inline Op To_Op(const Triplet& tr) {
    Op op;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) op.r[i][j] = tr[i].coef[j];
        op.t[i] = Mod24(tr[i].c24);
    }
    return op;
}

inline Op Multiply(const Op& a, const Op& b) {
    Op c;
    for (int i = 0; i < 3; ++i) {
        int t = a.t[i];
        for (int j = 0; j < 3; ++j) {
            int s = 0;
            for (int k = 0; k < 3; ++k) s += a.r[i][k] * b.r[k][j];
            c.r[i][j] = s;
            t += a.r[i][j] * b.t[j];
        }
        c.t[i] = Mod24(t);
    }
    return c;
}

// Every product of the generators; empty when the set grows beyond `limit` (no finite group).
inline std::vector<Op> Closure(const std::vector<Op>& gens, std::size_t limit = 400) {
    Op id;
    for (int i = 0; i < 3; ++i) id.r[i][i] = 1;
    std::vector<Op> ops{id};
    std::set<Op> seen{id};
    for (std::size_t i = 0; i < ops.size(); ++i) {
        for (const Op& g : gens) {
            Op n = Multiply(ops[i], g);
            if (seen.insert(n).second) {
                ops.push_back(n);
                if (ops.size() > limit) return {};
            }
        }
    }
    return ops;
}

}  // namespace triplet_reader
