Placeholder for the start program KOVRA.COM.
