# Google Benchmark's CSV (aggregates only) in, one line per benchmark out:
# its median and its ratio to the median of the floor it is measured
# against, with the goal where one is set. Variables (awk -v):
#   base    the floor's benchmark name        label   the floor, for the table
#   goals   "NAME=RATIO NAME=RATIO ..."       tool    who reports a missing floor
BEGIN {
  FS = ","
  n = split(goals, pairs, " ")
  for (i = 1; i <= n; i++) { split(pairs[i], kv, "="); goal[kv[1]] = kv[2] }
  n = 0
}
/_median"?,/ {
  name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); sub(/\/real_time$/, "", name)
  ms[name] = $3; order[++n] = name
}
END {
  floor = ms[base]
  if (floor == "" || floor == 0) { print tool ": no " label " median" > "/dev/stderr"; exit 1 }
  for (i = 1; i <= n; i++) {
    name = order[i]; ratio = ms[name] / floor
    line = sprintf("%-22s %8.3f ms  %5.2f x %s", name, ms[name], ratio, label)
    if (name in goal) line = line sprintf("  (goal <= %d x: %s)", goal[name], ratio <= goal[name] ? "met" : "MISSED")
    print line
  }
}
