@echo off
rem Starts the installation from drive B:
b:\start.exe
