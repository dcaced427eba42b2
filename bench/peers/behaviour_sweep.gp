# SPDX-License-Identifier: BSD-3-Clause
# The plugin's settling after a +30 dB step (solid) and a -30 dB step
# (dashed) against the transfer size the client hands it; a flat line
# keeps its times whatever the client.  scripts/behaviour-bench.sh sets
# `dir`.  Columns: 1 transfer frames, then per row the two times and the
# output's largest difference from the output at 480 frames.
data = dir.'/sweep.csv'
set terminal pngcairo size 1000,560 font ",10"
set output dir.'/sweep.png'
stats data using 1 nooutput
columns = STATS_columns
set title "Settling against the client's transfer size (the target: within 5 % of 480 frames)"
set grid
set logscale x 2
set xrange [1:8192]
set xlabel "frames per transfer"
set ylabel "settling time, s"
set yrange [0:*]
set key outside right font ",9"
set arrow from 480, graph 0 to 480, graph 1 nohead dt 3 lc rgb "#777777"
plot for [i=2:columns:3] data using 1:i with lines lw 2 lc ((i+1)/3) title columnheader(i), \
     for [i=3:columns:3] data using 1:i with lines lw 2 dt 2 lc (i/3) title columnheader(i)
