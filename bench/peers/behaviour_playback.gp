# SPDX-License-Identifier: BSD-3-Clause
# The playback job at a glance: how loud each contender plays speech
# (solid) and music (dashed) that come in peaking from -40 to -5 dBFS; a
# flat pair of lines on top of each other levels both alike.
# scripts/behaviour-bench.sh sets `dir`.  Columns: 1 input peak, then
# speech and music level per contender.
data = dir.'/playback.csv'
set terminal pngcairo size 1000,650 font ",10"
set output dir.'/playback.png'
stats data using 1 nooutput
columns = STATS_columns
set title "Playback: speech (solid) and music (dashed) of unknown level (the plugin at 1024-frame transfers)"
set grid
set xlabel "input peak, dBFS"
set ylabel "output level, dBFS (active RMS)"
set xrange [-42:-3]
set yrange [-80:0]
set key bottom right font ",9"
plot for [i=2:columns:2] data using 1:i with linespoints lw 2 pt 7 ps 0.6 lc (i/2) title columnheader(i), \
     for [i=3:columns:2] data using 1:i with linespoints lw 2 dt 2 pt 6 ps 0.6 lc ((i-1)/2) notitle
