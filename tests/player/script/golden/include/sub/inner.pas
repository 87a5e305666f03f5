INNER := 'inner'
