/*
 * Links points into a connected graph and picks an order in which to visit them. Randomly weighted
 * distances give a spanning tree first, then nodes with a single link get another, then a few
 * links between near nodes are added. Hop counts over the finished graph choose the two ends and
 * sort the nodes between them. The steps share one random generator, so adding, dropping or moving
 * a draw changes the results that follow it.
 */
#include "dungeon/room_graph.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "sim/core/random.h"

namespace quill::sim {
namespace {

// Holds the points by reference, so they must outlive it. The neighbour lists mirror each other
// and the edge list has each link once, lower index first; add links through link() to keep the
// three in step.
struct Builder {
  const std::vector<RoomGraphPoint>& points;
  std::vector<std::vector<std::size_t>> neighbours;
  std::vector<std::pair<std::size_t, std::size_t>> edges;

  [[nodiscard]] double dist(std::size_t i, std::size_t j) const {
    const double dx = static_cast<double>(points[i].x - points[j].x);
    const double dy = static_cast<double>(points[i].y - points[j].y);
    return std::sqrt(dx * dx + dy * dy);
  }
  [[nodiscard]] bool linked(std::size_t a, std::size_t b) const {
    const auto& n = neighbours[a];
    return std::find(n.begin(), n.end(), b) != n.end();
  }
  void link(std::size_t a, std::size_t b) {
    // Refusing self links and repeats lets later steps offer pairs without filtering them first.
    if (a == b || linked(a, b)) return;
    neighbours[a].push_back(b);
    neighbours[b].push_back(a);
    edges.emplace_back(std::min(a, b), std::max(a, b));
  }
};

// Swaps each place, from the back, with a random one at or before it. A list of n items costs n -
// 1 draws, and an empty or single-item list costs none.
template <typename T>
void roomShuffle(std::vector<T>& list, Random& random) {
  for (std::size_t n = list.size(); n >= 2; --n) {
    const auto pos = static_cast<std::size_t>(random.nextInt(static_cast<std::int64_t>(n)));
    std::swap(list[n - 1], list[pos]);
  }
}

// Follows parents up to the node that is its own parent, pointing nodes at their grandparent on
// the way to shorten later searches.
std::size_t findRoot(std::vector<std::size_t>& parent, std::size_t v) {
  while (parent[v] != v) {
    parent[v] = parent[parent[v]];
    v = parent[v];
  }
  return v;
}

}  // namespace

// The start must be a valid index. A node is queued only when its count drops, which also stops
// cycles, and nodes out of reach keep kUnreachable.
std::vector<std::int64_t> RoomGraph::_bfs(const std::vector<std::vector<std::size_t>>& neighbours, std::size_t start) {
  std::vector<std::int64_t> hops(neighbours.size(), kUnreachable);
  hops[start] = 0;
  std::deque<std::size_t> queue{start};
  while (!queue.empty()) {
    const std::size_t current = queue.front();
    queue.pop_front();
    for (const std::size_t n : neighbours[current]) {
      if (hops[current] + 1 < hops[n]) {
        hops[n] = hops[current] + 1;
        queue.push_back(n);
      }
    }
  }
  return hops;
}

RoomGraph RoomGraph::build(const std::vector<RoomGraphPoint>& points, Random& random) {
  const std::size_t n = points.size();
  RoomGraph graph;
  if (n == 0) return graph;
  if (n == 1) {
    graph.order = {0};
    return graph;
  }
  Builder b{points, std::vector<std::vector<std::size_t>>(n), {}};

  struct Candidate {
    double weight;
    std::size_t i;
    std::size_t j;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(n * (n - 1) / 2);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      // The random factor lets a somewhat longer link beat a shorter one: distance 100 with a draw
      // of 0.2 weighs 85.
      candidates.push_back({b.dist(i, j) * (random.nextDouble() * 0.5 + 0.75), i, j});
    }
  }
  // A stable sort leaves equal weights in index order, so ties do not depend on the library's
  // sort.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& l, const Candidate& r) { return l.weight < r.weight; });
  std::vector<std::size_t> parent(n);
  for (std::size_t k = 0; k < n; ++k) parent[k] = k;
  for (const Candidate& c : candidates) {
    const std::size_t ri = findRoot(parent, c.i);
    const std::size_t rj = findRoot(parent, c.j);
    // Both ends are already joined by cheaper links, so this one would close a loop. With 4 points
    // exactly 3 links pass.
    if (ri == rj) continue;
    parent[ri] = rj;
    b.link(c.i, c.j);
  }

  if (n > 2) {
    std::vector<std::size_t> nodes(n);
    for (std::size_t k = 0; k < n; ++k) nodes[k] = k;
    roomShuffle(nodes, random);
    for (const std::size_t node : nodes) {
      // The count is read at the time of the visit, so a node that an earlier one has just linked
      // to is passed over.
      if (b.neighbours[node].size() >= 2) continue;
      std::vector<std::pair<double, std::size_t>> others;
      for (std::size_t l = 0; l < n; ++l) {
        if (l == node || b.linked(node, l)) continue;
        // Other dead ends look 30 percent nearer: one at distance 100 counts as 70 and comes
        // before a better linked node at 80. One link can then serve two dead ends.
        others.emplace_back(b.dist(node, l) * (b.neighbours[l].size() > 1 ? 1.0 : 0.7), l);
      }
      std::stable_sort(others.begin(), others.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
      if (others.empty()) continue;
      const auto k =
          static_cast<std::size_t>(random.nextInt(static_cast<std::int64_t>(std::min<std::size_t>(2, others.size()))));
      b.link(node, others[k].second);
    }
  }

  if (n > 3) {
    // With 10 points this draws 0, 1 or 2 extra links.
    const auto extra = static_cast<std::size_t>(random.nextInt(static_cast<std::int64_t>(n / 4 + 1)));
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t c = 0; c < n; ++c) {
      std::vector<std::pair<double, std::size_t>> others;
      for (std::size_t l = 0; l < n; ++l) {
        if (l != c) others.emplace_back(b.dist(c, l), l);
      }
      std::stable_sort(others.begin(), others.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
      for (std::size_t k = 0; k < 3 && k < others.size(); ++k) {
        const std::size_t p = others[k].second;
        // A pair is offered from its lower index only, so it cannot appear twice, and the higher
        // node must be among the three nearest of the lower one.
        if (c < p && !b.linked(c, p)) pairs.emplace_back(c, p);
      }
    }
    roomShuffle(pairs, random);
    for (std::size_t k = 0; k < extra && k < pairs.size(); ++k) b.link(pairs[k].first, pairs[k].second);
  }

  std::vector<std::vector<std::int64_t>> hops(n);
  for (std::size_t k = 0; k < n; ++k) hops[k] = _bfs(b.neighbours, k);
  std::int64_t bestHops = -1;
  double bestDist = -1.0;
  std::size_t s = 0;
  std::size_t e = 0;
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t l = 0; l < n; ++l) {
      if (l == k) continue;
      const std::int64_t h = hops[k][l];
      // More hops win first and distance settles ties. The small margin keeps rounding noise from
      // replacing an equal pair, and starting at -1 lets the first pair in.
      if (h > bestHops || (h == bestHops && b.dist(k, l) > bestDist + 1e-9)) {
        bestHops = h;
        bestDist = b.dist(k, l);
        s = k;
        e = l;
      }
    }
  }
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < n; ++k) {
    if (k != e) order.push_back(k);
  }
  // The start has 0 hops and so comes first. The far end was left out because other nodes may be
  // just as many hops away, and is appended last.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) {
    return hops[s][l] != hops[s][r] ? hops[s][l] < hops[s][r] : l < r;
  });
  order.push_back(e);
  graph.order = std::move(order);
  graph.edges = std::move(b.edges);
  return graph;
}

}  // namespace quill::sim
