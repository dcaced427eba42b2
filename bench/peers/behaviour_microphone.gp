# SPDX-License-Identifier: BSD-3-Clause
# The microphone job at a glance: for talkers peaking from -60 to -10 dBFS
# in a pink room at -55 dBFS RMS, how loud each contender makes their
# speech (a flat line levels every talker) and their pauses (the room's
# noise; lower is quieter).  scripts/behaviour-bench.sh sets `dir`.
# Columns: 1 talker peak, 2 its speech over the room, then speech and pause
# level per contender.
data = dir.'/microphone.csv'
set terminal pngcairo size 1200,520 font ",10"
set output dir.'/microphone.png'
stats data using 1 nooutput
columns = STATS_columns
# The quietest talker whose speech stands 10 dB over the room: the targets
# count the talkers from there.
stats data using ($2 >= 10 ? $1 : 1/0) nooutput
counted_from = STATS_min
set arrow 1 from counted_from, graph 0 to counted_from, graph 1 nohead dt 3 lc rgb "#777777"
set label 1 "speech 10 dB or more over the room →" right at counted_from, graph 0.97 offset -0.5,0 font ",8"
set multiplot layout 1,2 title "Microphone: talkers in a pink room at -55 dBFS RMS (the plugin at 1024-frame transfers)"
set grid
set xlabel "talker's speech peak, dBFS"
set xrange [-62:-8]
set yrange [-90:0]
set key bottom right font ",9"
set ylabel "output speech level, dBFS (active RMS)"
set title "speech: flat is levelled"
plot for [i=3:columns:2] data using 1:i with linespoints lw 2 pt 7 ps 0.6 title columnheader(i)
set ylabel "output level in the pauses, dBFS RMS"
set title "pauses: the room's noise after the gain (input -55)"
plot for [i=4:columns:2] data using 1:i with linespoints lw 2 pt 7 ps 0.6 title columnheader(i), \
     -55 with lines dt 2 lc rgb "#777777" title "the room at the input"
unset multiplot
