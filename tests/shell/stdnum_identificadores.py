#!/usr/bin/env python3
"""Second opinion on Spanish identifiers from python-stdnum.

Reads lines "kind<TAB>value" on standard input and writes "kind<TAB>value<TAB>answer" for each:
  nif       1 when stdnum.es.nif accepts the tax code (DNI, NIE, K/L/M or CIF), else 0
  dni       control letter of an 8-digit DNI number
  nie       control letter of a NIE without its letter (X/Y/Z + 7 digits)
  ccc       the two check digits of a 20-digit Spanish account (its own digits 9-10 ignored)
  iban      IBAN check digits of country + 2 ignored characters + account
  ibanok    1 when stdnum.iban accepts the IBAN (check digits and the country's structure)
  acreedor  check digits of the SEPA creditor identifier of a tax code
"""
import sys

from stdnum import iban
from stdnum.es import ccc, dni, nie, nif
from stdnum.eu import at_02


def answer(kind, value):
    if kind == 'nif':
        return '1' if nif.is_valid(value) else '0'
    if kind == 'dni':
        return dni.calc_check_digit(value)
    if kind == 'nie':
        return nie.calc_check_digit(value)
    if kind == 'ccc':
        return ccc.calc_check_digits(value)
    if kind == 'iban':
        return iban.calc_check_digits(value)
    if kind == 'ibanok':
        return '1' if iban.is_valid(value, check_country=False) else '0'
    if kind == 'acreedor':
        # Capitals first: the AT-02 clean-up drops a lower-case "m" before converting.
        return at_02.calc_check_digits('ES00ZZZ' + value.upper())
    raise ValueError('unknown kind: ' + kind)


def main():
    for line in sys.stdin:
        line = line.rstrip('\n')
        if not line:
            continue
        kind, value = line.split('\t', 1)
        sys.stdout.write('%s\t%s\t%s\n' % (kind, value, answer(kind, value)))


if __name__ == '__main__':
    main()
