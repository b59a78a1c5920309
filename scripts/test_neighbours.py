#!/usr/bin/env python3
"""Names what ran beside each test that failed in a run of scripts/test.sh.

Usage: test_neighbours.py TIMELINE [WINE_ERRORS]

TIMELINE is CTest's output with each line's time in front (scripts/test.sh
writes it to build/x86_64/Testing/Temporary/Timeline.log): a test starts at
its "Start N: name" line and ends at its result line. WINE_ERRORS holds the
Wine error lines of the unit test processes, each with its process's start
and end (scripts/wine-run.sh). For every test that did not pass, prints its
start and end, every test whose run overlapped it, and the Wine error lines
of the processes that ran during it.
"""
import re
import sys

START = re.compile(r'^(\S+) +Start +(\d+): (\S+)')
RESULT = re.compile(r'^(\S+) +\d+/\d+ Test +#(\d+): (\S+) \.*\**\s*(.*?)\s+[\d.]+ sec')


def ms(clock):
    hours, minutes, seconds = clock.split(':')
    return round((int(hours) * 3600 + int(minutes) * 60 + float(seconds)) * 1000)


def read_timeline(path):
    tests = {}
    with open(path, errors='replace') as lines:
        for line in lines:
            match = START.match(line)
            if match:
                tests[match.group(2)] = {'name': match.group(3), 'start': match.group(1),
                                         'end': None, 'result': 'still running'}
                continue
            match = RESULT.match(line)
            if match and match.group(2) in tests:
                test = tests[match.group(2)]
                test['end'] = match.group(1)
                test['result'] = match.group(4).strip() or 'Passed'
    return tests


def read_wine_errors(path):
    errors = []
    try:
        with open(path, errors='replace') as lines:
            for line in lines:
                span, _, rest = line.rstrip('\n').partition(' ')
                start, _, end = span.partition('-')
                try:
                    errors.append((ms(start), ms(end), rest))
                except ValueError:
                    continue
    except OSError:
        pass
    return errors


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    tests = read_timeline(sys.argv[1])
    errors = read_wine_errors(sys.argv[2]) if len(sys.argv) > 2 else []
    last = max((ms(t['end'] or t['start']) for t in tests.values()), default=0)
    failed = [n for n, t in tests.items() if t['result'] != 'Passed']
    for number in sorted(failed, key=lambda n: ms(tests[n]['start'])):
        test = tests[number]
        begin = ms(test['start'])
        end = ms(test['end']) if test['end'] else last
        print('== %s (#%s) %s: from %s to %s (%d ms)'
              % (test['name'], number, test['result'], test['start'], test['end'] or '?',
                 end - begin))
        beside = [(ms(t['start']), n, t) for n, t in tests.items()
                  if n != number and ms(t['start']) <= end
                  and (ms(t['end']) if t['end'] else last) >= begin]
        print('   beside it (%d):' % len(beside))
        for _, n, t in sorted(beside, key=lambda b: b[0]):
            print('     %s to %s  %s (#%s) %s' % (t['start'], t['end'] or '?', t['name'], n,
                                               t['result']))
        lines = [e for e in errors if e[0] <= end and e[1] >= begin]
        print('   Wine error lines of the unit test processes of that time (%d):' % len(lines))
        for _, _, text in lines:
            print('     ' + text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
